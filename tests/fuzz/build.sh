#!/bin/sh
# Builds the fuzz harnesses with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, outside the CMake build: the library's sources
# are compiled once into objects, then each harness is linked against them.
#   tests/fuzz/build.sh [OUT]     (OUT defaults to build/fuzz)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/build/fuzz}
cxx=${CXX:-clang++}
flags="-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined"
mkdir -p "$out/obj"
# The MAT writers need libmatio, found through pkg-config as in the CMake build.
matio_cflags=$(pkg-config --cflags matio)
matio_libs=$(pkg-config --libs matio)
for source in "$root"/lib/lumevalib/lumevalib/*.cpp "$root"/lib/lumevalib/lumevalib/mat/*.cpp \
  "$root"/lib/lumevalib/lumevalib/asc/*.cpp; do
  object="$out/obj/$(basename "$source" .cpp).o"
  # Rebuilt when the source or any header of the library is newer.
  if [ ! -e "$object" ] || [ -n "$(find "$root/lib/lumevalib/lumevalib" -newer "$object" -name '*.[ch]*' | head -1)" ]; then
    $cxx $flags $matio_cflags -fsanitize=fuzzer-no-link -I"$root/lib/lumevalib" -c "$source" -o "$object"
  fi
done
for harness in "$root"/tests/fuzz/Fuzz*.cpp; do
  name=$(basename "$harness" .cpp)
  $cxx $flags -fsanitize=fuzzer -I"$root/lib/lumevalib" "$harness" "$out"/obj/*.o $matio_libs -o "$out/$name"
  echo "$out/$name"
done
