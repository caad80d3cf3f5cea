#!/usr/bin/env bash
# Builds the program into build/, installs it into a sample content root under
# build/demo-root with the two sample assets of samples/content-root, and runs the asset
# commands there: the index is built by scanning the content folders at the first start.
set -euo pipefail
cd "$(dirname "$0")/.."

# What a configure and build need; installed when missing (run as root on a fresh machine).
bash tools/install-deps.sh build

jobs=${JOBS:-$(nproc)}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs" --target KorvalUtil

# The install prefix is the content root: the program goes to <root>/bin/ with its data
# folder beside it in <root>/bin/KexData/.
root=build/demo-root
rm -rf "$root"
cmake --install build --prefix "$root"
program="$root/bin/KorvalUtil"
cp -r samples/content-root/. "$root/"

run() {
  echo "\$ KorvalUtil $*"
  status=0
  "$program" "$@" || status=$?
  echo "[exit status $status]"
  echo
}

run help
run version
run status "<kuid:123:1>"
run status "<kuid:123:2>"
# The goods shed's config carries a tag its kind does not know: validation reports it.
run validate "<kuid:123:2>"
run searchbycategory ""
run authors
run createcdp sample.cdp "<kuid:123:1>" "<kuid:123:2>"
# A batch file is looked up from the program's folder, <root>/bin.
cat > "$root/bin/demo-batch.txt" <<'BATCH'
version
echo "Hello from a batch file" with  two blanks
edit <kuid:123:1>
revert <kuid:123:1>
nosuchcommand
BATCH
echo "--- $root/bin/demo-batch.txt:"
cat "$root/bin/demo-batch.txt"
echo "---"
run @demo-batch.txt
echo "The sample content root is $(cd "$root" && pwd)."
