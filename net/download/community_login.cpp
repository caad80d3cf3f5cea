// The community login: a download task for "onlogin://" that sends the user's credentials to
// the service's login script over TLS, keeps the cookies it is given for the service host
// and reports the service's date and patch list to the application state.
#include <string>

#include "core/log/korval_log.h"
#include "core/soup/soup_file.h"
#include "net/download/download_manager.h"
#include "net/download/download_task.h"
#include "net/download/query_encoding.h"
#include "net/download/service_settings.h"
#include "net/http/http_connection.h"
#include "net/transport/ssl_transport.h"
#include "vex/base/file_system.h"
#include "vex/base/time.h"

namespace {

const Vex::PString kPatches("patches");
const Vex::PString kCookie("cookie");
const Vex::PString kDate("date");

} // namespace

void DownloadTask::DoOlvexnetLogin() {
    LogMessage("DownloadTask::DoOlvexnetLogin> logging in to olvexnet");
    const LoginStateHooks hooks = GetLoginStateHooks();
    if (hooks.isIndexLoaded && !hooks.isIndexLoaded() && hooks.waitIndexLoaded) hooks.waitIndexLoaded();

    const std::string setting = GetServiceHosts().host;
    const std::string host = ServiceHostName(setting);
    const uint16_t port = ServiceHostPort(setting);
    auto* c = new HTTPConnection;
    SetConnection(c);
    const std::string server = "https://" + setting;
    ParseUrl(server.c_str(), c->url);

    const std::string proxy = manager_.HttpProxyHost();
    auto* t = new SSLTransport(host.c_str(), port, proxy.c_str(), manager_.HttpProxyPort());
    {
        Vex::SingleLock hold(lock_);
        c->SetTransport(t);
        if (IsCancelled()) c->Close();
    }
    if (t->GetError() == kNetErrorProxy) Fail(kErrorProxy);  // the request below then fails

    const CommunityCredentials credentials = GetCommunityCredentials();
    const Vex::PString builds = hooks.publishedBuildList ? hooks.publishedBuildList() : Vex::PString();
    const int32_t betaPatch = hooks.betaPatch ? hooks.betaPatch() : 0;
    std::string target = "/olvexnet/ikorval/remote_login.php";
    target += "?username=" + PercentEncodeQueryValue(credentials.user);
    target += "&password=" + PercentEncodeQueryValue(credentials.password);
    target += "&language=" + PercentEncodeQueryValue("english");
    target += "&screenwidth=" + std::to_string(manager_.ScreenWidth());
    target += "&version=3.10";
    target += "&betapatch=" + std::to_string(betaPatch);
    target += "&builds=" + PercentEncodeQueryValue(builds.View());
    HttpSendGet(*c, "%s", target.c_str());
    // The target holds the password: it is wiped and never logged.
    target.assign(target.size(), '\0');

    if (!HttpReadResponse(*c)) {
        Fail(c->GetStatus());
    } else {
        PrepareLocalFile();
        HttpReceiveBody(*c, localPath_.c_str());
        manager_.SaveHostCookies(*c);
        ACSChunkRef reply;
        LoadSoupFile(reply, nullptr, localPath_.c_str(), "txt");
        // The reply carries the session's cookie: it is not kept in the cache folder.
        Vex::FileOps::Unlink(localPath_.View());
        if (reply && reply.HasChild(kPatches) && hooks.storePatchList) {
            const ACSChunkRef patches = reply.GetContainer(kPatches);
            if (patches) hooks.storePatchList(patches);
        }
        if (!reply || !reply.HasChild(kCookie)) {
            LogMessage("DownloadTask::DoOlvexnetLogin> invalid username/password specified");
            Fail(kErrorLogin);
            manager_.SetLoggedIn(false);
            if (hooks.storeLoginDate) hooks.storeLoginDate(-1);
        } else {
            manager_.SetLoggedIn(true);
            const Vex::String dateText = reply.GetString(kDate);
            const int64_t date = dateText.empty() ? static_cast<int64_t>(Vex::Time::TimeStamp())
                                                  : std::strtoll(dateText.c_str(), nullptr, 10);
            if (hooks.storeLoginDate) hooks.storeLoginDate(date);
            SetState(kDone);
        }
    }
    ReleaseConnection(kDropConnection);
}
