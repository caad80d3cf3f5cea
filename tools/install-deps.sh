#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet.
# The word "build" stands for everything a configure and build of the program needs, the
# word "test" for the tools the tests and benchmarks run beside it.
set -euo pipefail
build_packages="cmake g++ make libgtest-dev libgmock-dev zlib1g-dev libssl-dev libjpeg62-turbo-dev
  libnvtt-dev bison"
test_packages="strace lua5.4"
wanted=""
for p in "$@"; do
  case $p in
    build) wanted="$wanted $build_packages" ;;
    test) wanted="$wanted $test_packages" ;;
    *) wanted="$wanted $p" ;;
  esac
done
missing=""
for p in $wanted; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
