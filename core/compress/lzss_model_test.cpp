// Compares the coder with the separate script model under tests/lzss_model: the streams of
// both must agree bit for bit at every level, and both decoders must agree on damaged
// streams (same failure or the same bytes). With KORVAL_LZSS_SWEEP set in the environment
// the test adds 24 inputs of 150 to 200 KB at every level (some minutes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/compress/lzss_compress.h"
#include "core/compress/lzss_test_data.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace Vex::LZSSTestData;

void WriteFile(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A file that does not exist gives an empty result and no error.
Bytes ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The buffer leaves room for input that grows: half its size again plus 64 bytes, so 1 byte of
// input gets 65. The result is cut to the count CompressBlock returns; a count of 0 gives an empty
// stream, which the test rejects.
Bytes Compress(const Bytes& in, int level) {
    Vex::LZSSCompress c;
    Bytes out(in.size() + in.size() / 2 + 64);
    size_t n = c.CompressBlock(out.data(), out.size(), in.data(), in.size(), level);
    out.resize(n);
    return out;
}

bool HavePython() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }

// The name serves both as a file name and as a word in the space-separated case lines, so it must
// be unique and hold no spaces.
struct Input {
    std::string name;
    Bytes data;
    std::vector<int> levels;
};

// The data is the same on each run because every entry has a fixed seed. The small inputs take
// seeds in turn, 13 sizes by 6 kinds giving 1 to 78, so an entry added among them changes the data
// of those behind it.
std::vector<Input> Inputs(bool sweep) {
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<Input> v;
    const size_t sizes[] = {1, 6, 7, 40, 200, 255, 256, 257, 1000, 4096, 4097, 9000, 33100};
    uint32_t seed = 1;
    for (size_t n : sizes) {
        v.push_back({"random" + std::to_string(n), Random(n, seed++), all});
        v.push_back({"text" + std::to_string(n), Text(n, seed++), all});
        v.push_back({"mesh" + std::to_string(n), Mesh(n, seed++), all});
        v.push_back({"image" + std::to_string(n), Image(n, seed++), all});
        v.push_back({"ab" + std::to_string(n), SmallAlphabet(n, seed++, 2), all});
        v.push_back({"runs" + std::to_string(n), Runs(n, seed++), all});
    }
    // Larger inputs slide the working buffer many times and, at levels 7 to 9, rebuild both
    // trees; cheap kinds at every level, costlier ones at the levels that differ most.
    v.push_back({"runs200k", Runs(200000, 90), all});
    v.push_back({"random200k", Random(200000, 91), {1, 4, 9}});
    v.push_back({"text70k", Text(70000, 92), {3, 6, 7, 9}});
    v.push_back({"mesh70k", Mesh(70000, 93), {2, 5, 8, 9}});
    v.push_back({"image70k", Image(70000, 94), {1, 4, 9}});
    if (sweep) {
        for (uint32_t s = 0; s < 6; ++s) {
            v.push_back({"sweeptext" + std::to_string(s), Text(200000, 200 + s), all});
            v.push_back({"sweepmesh" + std::to_string(s), Mesh(200000, 300 + s), all});
            v.push_back({"sweepimage" + std::to_string(s), Image(200000, 400 + s), all});
            v.push_back({"sweepab" + std::to_string(s), SmallAlphabet(150000, 500 + s, 3), all});
        }
    }
    return v;
}

// A damaged copy of a stream: flipped bytes, a cut, or a changed header.
Bytes Damage(const Bytes& s, std::mt19937& r) {
    // The stream must not be empty, since its size is a divisor below. The cut keeps at least 1
    // byte and may keep them all, and the new first byte may equal the old one, so a copy can come
    // out unchanged; the test only asks that both decoders agree.
    Bytes d = s;
    switch (r() % 4) {
    case 0:
        d.resize(1 + r() % d.size());
        break;
    case 1:
        d[0] = static_cast<uint8_t>(r());
        break;
    default:
        // Two of the four outcomes land here. The xor value lies between 1 and 255, so each flip
        // changes its byte, though a later flip may hit the same one.
        for (int i = 0, n = 1 + int(r() % 3); i < n; ++i) d[r() % d.size()] ^= static_cast<uint8_t>(1 + r() % 255);
    }
    return d;
}

TEST(LZSSModel, BothModelsWriteAndReadTheSameStreams) {
    if (!HavePython()) GTEST_SKIP() << "python3 is not available";
    const bool sweep = std::getenv("KORVAL_LZSS_SWEEP") != nullptr;
    const fs::path dir = fs::path(KORVAL_BINARY_DIR) / "lzss_model_cases";
    // Results of an earlier run must go, or an old .py or .py.fail file could stand in for a case
    // of this run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string script = std::string(KORVAL_SOURCE_DIR) + "/tests/lzss_model/lzss_model.py";

    struct Decode {
        std::string name;
        Bytes stream;
        size_t limit;
    };
    std::vector<Input> inputs = Inputs(sweep);
    std::vector<std::pair<std::string, Bytes>> ours;  // file name of the model's stream, our stream
    std::vector<Decode> decodes;
    // One generator with a fixed seed serves all the damage in turn, so each damaged stream also
    // depends on the inputs and levels before it.
    std::mt19937 r(7);
    const int jobs = 4;
    std::vector<std::ostringstream> lists(jobs);
    // Spread the work over the jobs by size, largest first.
    std::vector<std::pair<size_t, std::string>> work;
    for (const Input& in : inputs) {
        WriteFile(dir / in.name, in.data);
        for (int level : in.levels) {
            Bytes s = Compress(in.data, level);
            // An empty stream ends the test here, before Damage would divide by its size.
            ASSERT_FALSE(s.empty()) << in.name << " level " << level;
            ours.emplace_back(in.name + "." + std::to_string(level) + ".py", s);
            work.emplace_back(in.data.size(), "c " + in.name + " " + std::to_string(level));
            // 33100 is the largest size in the general list, so inputs of 70000 bytes and more are
            // compared as compressed streams only.
            if (in.data.size() <= 33100) {
                for (int k = 0; k < 2; ++k) {
                    std::string dn = in.name + "." + std::to_string(level) + ".bad" + std::to_string(k);
                    decodes.push_back({dn, Damage(s, r), in.data.size()});
                    WriteFile(dir / dn, decodes.back().stream);
                    // The last word is the original size, the same number that sizes our decoder's
                    // buffer below. A decode is weighed at a quarter of that size.
                    work.emplace_back(in.data.size() / 4, "d " + dn + " " + std::to_string(in.data.size()));
                }
            }
        }
    }
    std::sort(work.rbegin(), work.rend());
    std::vector<size_t> load(jobs, 0);
    for (auto& [cost, line] : work) {
        // Each case goes to the job with the least load so far, the first one on a tie: four cases
        // of 200000 bytes bring every job to 201000, and the fifth goes to job 0 again. The added
        // 1000 gives tiny cases a weight too.
        size_t j = std::min_element(load.begin(), load.end()) - load.begin();
        load[j] += cost + 1000;
        lists[j] << line << "\n";
    }
    std::string command;
    for (int j = 0; j < jobs; ++j) {
        fs::create_directories(dir / std::to_string(j));
        // The temporary stream closes at the end of the statement, so the list is written out
        // before the script starts.
        std::ofstream(dir / std::to_string(j) / "cases.txt") << lists[j].str();
        command += "(cd '" + dir.string() + "' && python3 '" + script + "' batch . -cases " + std::to_string(j) +
                   ") & ";
    }
    // The jobs run in the background, so the shell has to wait for them or the result files would
    // be read half written.
    command += "wait";
    ASSERT_EQ(std::system(command.c_str()), 0);

    for (auto& [file, stream] : ours) {
        // A result the script did not write reads as empty and so differs from our stream, which
        // is never empty here.
        Bytes model = ReadFile(dir / file);
        EXPECT_TRUE(model == stream) << file << ": our " << stream.size() << " bytes, the model's " << model.size();
    }
    for (const Decode& d : decodes) {
        Vex::LZSSCompress c;
        Bytes out(d.limit);
        int64_t n = c.DecompressBlock(out.data(), out.size(), d.stream.data(), d.stream.size());
        // The script reports a failed decode by a .py.fail file, our decoder by a negative count.
        // The bytes are compared only when both succeeded.
        bool modelFailed = fs::exists(dir / (d.name + ".py.fail"));
        EXPECT_EQ(n < 0, modelFailed) << d.name;
        if (n >= 0 && !modelFailed) {
            out.resize(static_cast<size_t>(n));
            EXPECT_TRUE(out == ReadFile(dir / (d.name + ".py"))) << d.name;
        }
    }
}

} // namespace
