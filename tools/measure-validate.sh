#!/usr/bin/env bash
# Validates a generated library of installed assets with meshes and textures and prints the
# figures: wall time and peak memory (the child's maximum resident set) of one batch run of
# "validate <KUID>" lines, after a first start that builds the index by scanning.
#
#   tools/measure-validate.sh [--smoke] [--perf] [--bench] [KorvalUtil validate_library_gen]
#
# Without the two programs it builds them (and korval_bench) in Release into build-release
# (at most JOBS=4 jobs). ASSETS picks the library size (default 2000), RUNS the number of
# timed batch runs (default 3), WORK a folder for the root and the outputs (default a new
# temporary one, removed at the end unless KEEP=1).
#   --smoke  20 assets; fails unless every validation ran and reported no problem
#   --perf   also samples the batch run with perf and prints the shares of image reading,
#            mesh loading and the other checks (needs perf)
#   --bench  also runs the in-process benchmark (korval_bench) for the shares
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

smoke=0 perf=0 bench=0
while [ $# -gt 0 ]; do
    case "$1" in
    --smoke) smoke=1 ;;
    --perf) perf=1 ;;
    --bench) bench=1 ;;
    *) break ;;
    esac
    shift
done

if [ $# -ge 2 ]; then
    program=$(readlink -f "$1")
    generator=$(readlink -f "$2")
    build=""
else
    build="$here/build-release"
    # Release code with debug information, so that perf can walk the stacks.
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g -DKORVAL_BENCH=ON -DKORVAL_TESTS=OFF > /dev/null
    cmake --build "$build" -j"${JOBS:-4}" --target KorvalUtil validate_library_gen korval_bench > /dev/null
    program="$build/KorvalUtil"
    generator="$build/validate_library_gen"
fi

if [ "$smoke" = 1 ]; then assets=${ASSETS:-20}; else assets=${ASSETS:-2000}; fi
# A folder given in WORK is left in place; a temporary one goes at the end unless KEEP=1.
if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/korval-validate-measure.XXXXXX")
    cleanup() { if [ "${KEEP:-0}" != 1 ]; then rm -rf "$work"; fi; }
    trap cleanup EXIT
fi

root="$work/root"
rm -rf "$root"
mkdir -p "$root/bin"
# The program is copied, never linked: it finds its content root as its own folder's parent.
cp "$program" "$root/bin/KorvalUtil"
cp -r "$here/KexData" "$root/bin/KexData"
# The interface texts, where an install puts them.
if [ -d "$here/data" ]; then cp -r "$here/data" "$root/data"; fi
"$generator" "$root" "$assets" > "$work/library.txt"

# Runs the program in the root with the given words; prints "<seconds> <peak KiB> <status>".
measure() {
    python3 - "$root" "$@" <<'PY'
import resource, subprocess, sys, time
root, out, words = sys.argv[1], sys.argv[2], sys.argv[3:]
with open(out, "wb") as f:
    start = time.perf_counter()
    status = subprocess.call([root + "/bin/KorvalUtil"] + words, cwd=root, stdout=f, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, env={"PATH": "/usr/bin:/bin", "VEX_RANDOM_SEED": "1"})
    wall = time.perf_counter() - start
print("%.3f %d %d" % (wall, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, status))
PY
}

# The first start finds no index and scans the content folders, validating every asset.
read -r scan_s scan_kib scan_status < <(measure "$work/scan.out" status "<kuid:523:1>")
# The batch runs find the index and the files in the cache the first start left; the figures
# are those of the run of median wall time (RUNS, default 3).
runs=${RUNS:-3}
[ "$smoke" = 1 ] && runs=1
for i in $(seq 1 "$runs"); do
    measure "$work/validate.out" @validate-library.txt
done > "$work/runs.txt"
read -r wall_s peak_kib status < <(sort -n "$work/runs.txt" | sed -n "$(((runs + 1) / 2))p")
all_runs=$(cut -d' ' -f1 "$work/runs.txt" | tr '\n' ' ')

validated=$(grep -c '^OK (' "$work/validate.out" || true)
problems=$(awk '/^OK \(/ { gsub(/[(,]/, " "); e += $2; w += $4 } END { printf "%d errors, %d warnings", e, w }' "$work/validate.out")

if [ "$smoke" = 1 ]; then
    clean=$(grep -c '^OK (0 Errors, 0 Warnings)$' "$work/validate.out" || true)
    if [ "$scan_status" != 0 ] || [ "$status" != 0 ] || [ "$validated" != "$assets" ] || [ "$clean" != "$assets" ]; then
        echo "smoke run failed: scan status $scan_status, batch status $status, $validated of $assets validated, $clean clean"
        grep -v '^OK (0 Errors, 0 Warnings)$' "$work/validate.out" | head -20
        exit 1
    fi
    echo "smoke run: $assets assets validated with no problems"
    exit 0
fi

echo "library: $(cat "$work/library.txt" | tr '\n' ';' | sed 's/;$//; s/;/; /g')"
echo "on disk: $(du -sh "$root/local" | cut -f1)"
echo "first start (index by scanning, which validates every asset it records): ${scan_s} s, peak $((scan_kib / 1024)) MiB, status $scan_status"
echo "validate batch: $validated assets in ${wall_s} s ($(python3 -c "print('%.2f' % (1000 * $wall_s / max($validated, 1)))") ms each), peak $((peak_kib / 1024)) MiB, status $status; $problems"
echo "  wall times of the $runs runs: ${all_runs}s"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$perf" = 1 ]; then
    # Samples of one more batch run with their call stacks; a share is the part of all the
    # program's samples whose stack passes through the named operations. perf's unwinding of
    # the C library's frames fails for some start-up layouts of the process (they move with
    # the size of its environment), which cuts most stacks short; such a record is taken
    # again with another environment size.
    for pad in x xx xxx xxxx xxxxx xxxxxx; do
        (cd "$root" && perf record -q -F 1000 --call-graph dwarf -o "$work/perf.data" -- \
            env -i PATH=/usr/bin:/bin VEX_RANDOM_SEED=1 PAD=$pad ./bin/KorvalUtil @validate-library.txt \
            > /dev/null 2>&1 </dev/null) || true
        perf script -i "$work/perf.data" -F comm,ip,sym 2> /dev/null > "$work/perf.txt"
        samples=$(grep -c '^KorvalUtil' "$work/perf.txt" || true)
        whole=$(grep -c '__libc_start_call_main' "$work/perf.txt" || true)
        [ $((whole * 10)) -ge $((samples * 9)) ] && break
    done
    echo "perf: $whole of $samples stacks reach main"
    python3 - "$work/perf.txt" <<'PY'
import collections, sys
# Each sample of the program goes to the first part whose words one of its stack frames holds;
# a part's sub-parts count the samples of the part that also hold their words.
parts = [
    ("mesh checks", ["KexLib::MeshData::LoadCallback", "KexLib::LODMeshData::LoadCallback"], [
        ("mesh file read", ["Vex::ResourceDatabase::ReadFile"]),
        ("chunk readers and definition", ["Vex::KorvalIndexedMeshResource::Load", "Vex::KorvalIndexedMeshLODResource::Load"]),
        ("material texture checks", ["KexLib::MeshData::CheckMaterialTextures"]),
        ("mesh instance", ["CreateMeshInstance"]),
    ]),
    ("texture description check", ["KexLib::CheckTextureDescriptions"], [
        ("image header reads", ["Vex::ReadImageFileSize"]),
    ]),
    ("image pixel decoding", ["Vex::Bitmap::Decode", "Vex::Bitmap::Load", "jpeg_read_scanlines"], []),
    ("config, kind schema and conditions", ["KexLib::ValidateAssetConfig", "KexLib::ValidateAssetFiles"], []),
    ("rest of the validate command", ["ValidateAssetCommand"], []),
    ("outside the validate commands", [""], []),
]
total = 0
counts = collections.Counter()
kernel = collections.Counter()
leaf = collections.Counter()
stack = []
def flush():
    global total
    if not stack: return
    total += 1
    text = "\n".join(stack)
    inKernel = stack[0].startswith("[kernel]")
    for name, words, subs in parts:
        if any(w in text for w in words):
            counts[name] += 1
            kernel[name] += inKernel
            for sub, subwords in subs:
                if any(w in text for w in subwords):
                    counts[name + "/" + sub] += 1
            break
    leaf[stack[0]] += 1
for line in open(sys.argv[1], errors="replace"):
    line = line.rstrip("\n")
    if not line.startswith(("\t", " ")) or not line.strip():
        flush(); stack = []; continue
    fields = line.strip().split(None, 1)
    sym = fields[1] if len(fields) > 1 else fields[0]
    if fields[0].startswith("ffffffff"): sym = "[kernel] " + sym
    stack.append(sym)
flush()
print("perf samples of the batch run: %d (shares of all of them; in brackets the part spent in the kernel)" % total)
pct = lambda n: 100.0 * n / max(total, 1)
for name, _, subs in parts:
    print("  %-36s %5.1f %%  (%4.1f %%)" % (name, pct(counts[name]), pct(kernel[name])))
    for sub, _ in subs: print("    %-34s %5.1f %%" % (sub, pct(counts[name + "/" + sub])))
print("hottest functions (own samples):")
for sym, n in leaf.most_common(10): print("  %5.1f %%  %s" % (pct(n), sym[:100]))
PY
fi

if [ "$bench" = 1 ] && [ -n "$build" ]; then
    # The parts side by side with the validation of the same sample, medians of five runs.
    "$build/korval_bench" --benchmark_filter='BM_(ValidateLibrary|DecodeImages|ReadImageSizes|LoadMeshes)$' \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json \
        > "$work/bench.json" 2> /dev/null
    python3 - "$work/bench.json" <<'PY'
import json, sys
runs = {b["run_name"]: b["real_time"] for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
whole = runs["BM_ValidateLibrary"]
print("in-process sample (medians): validation %.1f ms" % whole)
for name, text in [("BM_LoadMeshes", "loading its meshes through the mesh resource type"),
                   ("BM_ReadImageSizes", "reading its image sizes from the headers"),
                   ("BM_DecodeImages", "decoding its images whole (not done by validation)")]:
    print("  %-52s %7.1f ms = %5.1f %% of the validation" % (text, runs[name], 100.0 * runs[name] / whole))
PY
fi
