/*
 * Implements counted property references and the message pipes between recipients. A
 * KorvalPropertyRef holds one reference to its property and gives it back when replaced or
 * destroyed, except through Clear. A linked pipe sits in its publisher's doubly linked list;
 * Publish walks that list, and closing a pipe unlinks it before telling the former source. A
 * recipient closes the pipes in its list when it is destroyed.
 */
#include "core/log/korval_property.h"

namespace {

const Vex::PString& PipeClosedName() {
    static const Vex::PString name("pipe-closed");
    return name;
}

} // namespace

KorvalProperty* KorvalPropertyRefCounted::AddReference() {
    // The qualified name is needed: a plain AddReference() would call this method again without
    // end.
    Vex::ReferenceCount::AddReference();
    return this;
}

void KorvalPropertyRefCounted::ReleaseReference() { Vex::ReferenceCount::Release(); }

KorvalPropertyAssetID::KorvalPropertyAssetID(const Vex::PString& name, int32_t userId, int32_t contentId,
                                             int32_t version)
    : KorvalPropertyRefCounted(name), kuid_(userId, contentId, version) {}

KorvalPropertyAssetID::KorvalPropertyAssetID(const Vex::PString& name, const KUID& kuid)
    : KorvalPropertyRefCounted(name), kuid_(kuid) {}

// Parses leniently, so bare "1:2" is accepted; unreadable text replaces the old id with the null
// one.
void KorvalPropertyAssetID::SetFromText(const char* text) { kuid_ = KUID::Parse(text, false); }

void KorvalPropertyAssetID::GetText(Vex::String& out) const { out = kuid_.ToTagText().c_str(); }

KorvalPropertyRef::KorvalPropertyRef(KorvalProperty* property) : property_(property) {
    if (property_) property_->AddReference();
}

KorvalPropertyRef::KorvalPropertyRef(const KorvalPropertyRef& other) : property_(other.property_) {
    if (property_) property_->AddReference();
}

KorvalPropertyRef& KorvalPropertyRef::operator=(const KorvalPropertyRef& other) {
    // The new property gains its reference before the old one loses it, so assigning a
    // reference to itself (or to another reference to the same property) never deletes it.
    KorvalProperty* incoming = other.property_;
    if (incoming) incoming->AddReference();
    KorvalProperty* old = property_;
    property_ = incoming;
    if (old) old->ReleaseReference();
    return *this;
}

KorvalPropertyRef::~KorvalPropertyRef() { Release(); }

// Unlike the constructor and assignment, this adds no reference.
void KorvalPropertyRef::Adopt(KorvalProperty* property) {
    // The caller hands over one reference; the one held before is given back.
    KorvalProperty* old = property_;
    property_ = property;
    if (old) old->ReleaseReference();
}

// Gives up the pointer without releasing it, so the reference stays counted and must be accounted
// for elsewhere.
void KorvalPropertyRef::Clear() { property_ = nullptr; }

void KorvalPropertyRef::Release() {
    KorvalProperty* old = property_;
    // Emptied before the release, so code run by the release already finds this reference empty.
    property_ = nullptr;
    if (old) old->ReleaseReference();
}

Vex::String KorvalPropertyRef::GetText() const {
    Vex::String text;
    if (property_) property_->GetText(text);
    return text;
}

NuMessagePipe::~NuMessagePipe() { Close(); }

// The publisher must not be null. A pipe still linked elsewhere is closed first, which also
// notifies its old source. New pipes go to the front, so Publish reaches the latest link first.
void NuMessagePipe::LinkTo(NuMessageRecipient* publisher, NuMessageRecipient* subscriber) {
    Close();
    NuMessagePipeList& pipes = publisher->Pipes();
    source = publisher;
    parameter = reinterpret_cast<uintptr_t>(subscriber);
    list = &pipes;
    previous = nullptr;
    next = pipes.first;
    if (pipes.first)
        pipes.first->previous = this;
    else
        pipes.last = this;
    pipes.first = this;
}

void NuMessagePipe::Close() {
    NuMessageRecipient* former = source;
    // Cleared before the message goes out, so a second Close, from inside Receive or from the
    // destructor, finds nothing to unlink and sends nothing.
    source = nullptr;
    if (list) {
        if (previous)
            previous->next = next;
        else
            list->first = next;
        if (next)
            next->previous = previous;
        else
            list->last = previous;
        previous = nullptr;
        next = nullptr;
        list = nullptr;
    }
    if (former) {
        NuMessageData message;
        message.name = PipeClosedName();
        // Lets the source tell which link ended: LinkTo stored the subscriber's address here.
        message.sender = parameter;
        // Must stay the last step: no member is touched afterwards, so the receiver may delete
        // this pipe.
        former->Receive(message);
    }
}

int32_t NuMessageRecipient::Receive(const NuMessageData& message) {
    if (NuMessageRecipient* target = GetForwardTarget()) return target->Receive(message);
    return 1;
}

NuMessageRecipient::~NuMessageRecipient() {
    // Each close unlinks the pipe, so the list shrinks by one every round.
    while (NuMessagePipe* pipe = pipes_.first) {
        pipe->partner->Close();
        // Only the address is compared, since closing the partner may already have removed this
        // pipe. If it is still first, it is closed here, or the loop would never end.
        if (pipes_.first == pipe) pipe->Close();
    }
}

void NuMessageRecipient::Publish(const NuMessageData& message) {
    // The next pipe is taken before each delivery: a subscriber may close (or delete) its own
    // pipe inside Receive.
    NuMessagePipe* pipe = pipes_.first;
    while (pipe) {
        NuMessagePipe* following = pipe->next;
        auto* recipient = reinterpret_cast<NuMessageRecipient*>(pipe->partner->parameter);
        // A parameter of zero means there is nobody to deliver to, and the walk goes on.
        if (recipient) recipient->Receive(message);
        pipe = following;
    }
}
