#!/bin/sh
# Installing a package of 1,000 assets (about 500 MB of files) beside unpacking the same
# files from a gzip-compressed tar, in the same run on the same disk.
#   bench/install_measure.sh <built KorvalUtil> [work folder]
set -eu
program=$(readlink -f "$1")
work=${2:-$(mktemp -d /tmp/korval-install-measure.XXXXXX)}
assets=${ASSETS:-1000}
kib=${KIB_PER_ASSET:-500}
here=$(cd "$(dirname "$0")/.." && pwd)

make_root() {
    mkdir -p "$1/bin"
    cp "$program" "$1/bin/KorvalUtil"
    cp -r "$here/KexData" "$1/bin/KexData"
}

make_root "$work/source"
make_root "$work/target"
# Each asset: a text-like mesh and a noise texture, half of the bytes each.
python3 - "$work/source" "$assets" "$kib" <<'PY'
import os, random, sys
root, n, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(7)
words = [b"vertex", b"normal", b"face", b"0.125", b"-3.5", b"uv", b"material", b"\r\n"]
for i in range(n):
    d = os.path.join(root, "local", "hash-7B", "a%04d" % i)
    os.makedirs(os.path.join(d, "textures"), exist_ok=True)
    with open(os.path.join(d, "config.txt"), "w") as f:
        f.write('kuid <kuid:123:%d>\nkind "scenery"\nusername "A%d"\nkorval-build 3.0\n' % (i + 1, i))
    half = kib * 512
    text = b" ".join(rnd.choice(words) for _ in range(half // 5))[:half]
    with open(os.path.join(d, "mesh.im"), "wb") as f: f.write(text)
    with open(os.path.join(d, "textures", "skin.tga"), "wb") as f: f.write(rnd.randbytes(half))
PY
tags=$(seq 1 "$assets" | sed 's/.*/<kuid:123:&>/')
# shellcheck disable=SC2086
"$work/source/bin/KorvalUtil" createcdp "$work/all.cdp" $tags > "$work/createcdp.log" 2>&1
(cd "$work/source/local" && tar czf "$work/all.tar.gz" hash-7B)
mkdir -p "$work/untar"

now() { date +%s.%N; }
t0=$(now)
"$work/target/bin/KorvalUtil" installcdp "$work/all.cdp" > "$work/installcdp.log" 2>&1
t1=$(now)
tar xzf "$work/all.tar.gz" -C "$work/untar"
t2=$(now)
sync
echo "package: $(du -sh "$work/all.cdp" | cut -f1)  tar.gz: $(du -sh "$work/all.tar.gz" | cut -f1)  files: $(du -sh "$work/untar" | cut -f1)"
echo "installed folders: $(find "$work/target/local" -name mesh.im | wc -l)"
python3 -c "import sys; a,b,c=map(float,sys.argv[1:]); print('installcdp %.2f s, tar xzf %.2f s, ratio %.2f' % (b-a, c-b, (b-a)/(c-b)))" "$t0" "$t1" "$t2"
