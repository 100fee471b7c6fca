#!/usr/bin/env bash
# The Debian package holds the programs in /usr/bin, declares the shared
# libraries they need, and its programs run from an unpacked copy: usage
# screens and exit codes, then conversions of a generated study and of a
# generated eye-tracker recording. With the Python module, the scripts that
# read a study through it run with the package's module, and with a build
# tree's, and without one refuse with the line that says what to build.
#   package.sh BUILD_DIR MAKE_STUDY MAKE_ASC PROGRAM...
set -euo pipefail
build=$1 make_study=$2 make_asc=$3
shift 3
programs=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package: $*"; exit 1; }

if ! (cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/package") >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"; fail "cpack failed"
fi
debs=("$scratch"/package/ombrix_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one ombrix_*.deb, found: ${debs[*]}"
deb=${debs[0]}

# Only the programs are shipped, and the Python module when the build has it; nothing from the
# build tree besides.
expected=$(printf './usr/bin/%s\n' "${programs[@]}" | sort)
module=$(cd "$build/python" 2>/dev/null && ls ombrix/_ombrix*.so 2>/dev/null || true)
if [ -n "$module" ]; then
  expected=$(printf '%s\n' "$expected" ./usr/lib/python3/dist-packages/ombrix/__init__.py \
    "./usr/lib/python3/dist-packages/$module" | sort)
fi
shipped=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort)
[ "$shipped" = "$expected" ] || fail "the package holds"$'\n'"$shipped"$'\n'"instead of"$'\n'"$expected"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"
# A program that links libmatio must bring it along.
for p in "${programs[@]}"; do
  if ldd "$bin/$p" | grep -q libmatio && [[ $depends != *libmatio* ]]; then
    fail "Depends lacks libmatio, which $p links: $depends"
  fi
done

# The package's version is the programs' own.
version=$(dpkg-deb -f "$deb" Version)
for p in "${programs[@]}"; do
  said=$("$bin/$p" --version 2>&1)
  [ "$said" = "$p $version" ] || fail "$p --version says '$said', the package is $version"
done

# The module imports from the package alone, in a folder without the sources, by Debian's python3,
# which the package requires with numpy.
if [ -n "$module" ]; then
  for dependency in python3-numpy "python3 (>="; do
    [[ $depends == *"$dependency"* ]] || fail "Depends lacks $dependency: $depends"
  done
  mkdir "$scratch/clean"
  said=$(cd "$scratch/clean" && env -u PYTHONPATH PYTHONPATH="$root/usr/lib/python3/dist-packages" \
    /usr/bin/python3 -c "import ombrix; print(ombrix.__version__)" 2>&1) || fail "the module does not import: $said"
  [ "$said" = "$version" ] || fail "ombrix.__version__ is '$said', the package is $version"
fi

# A plain install puts the same programs into PREFIX/bin.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for p in "${programs[@]}"; do
  [ -x "$scratch/prefix/bin/$p" ] || fail "cmake --install put no $p into PREFIX/bin"
done

# Usage screens: no argument is a usage error (exit status 255).
set +e
"$bin/ombrix" >"$scratch/usage.out" 2>&1; code=$?
set -e
[ $code -eq 255 ] || fail "ombrix without arguments exited with $code"
grep -q "Insert EVENT_STIM events in VMRK file" "$scratch/usage.out" || fail "ombrix printed no usage screen"

"$make_study" "$scratch/study" --trials 4 >/dev/null
"$bin/ombrix" "$scratch/study/study.txt" >"$scratch/run.out" 2>&1 || { cat "$scratch/run.out"; fail "ombrix failed on the study"; }
# The copy is named after the stimulation file and the data file the list names (.eeg).
output="$scratch/study/out/s01_stim-s01_reject"
for f in "$output.vhdr" "$output.vmrk" "$output.eeg" "$output.eeg.event.txt"; do
  [ -s "$f" ] || fail "ombrix wrote no $f"
done

if [[ " ${programs[*]} " == *" fenwold "* ]]; then
  [ -s "$output.eeg.mat" ] || fail "ombrix wrote no MAT file"
  set +e
  "$bin/fenwold" >"$scratch/usage.out" 2>&1; code=$?
  set -e
  [ $code -eq 255 ] || fail "fenwold without arguments exited with $code"
  grep -q "Converts a valid ASC or BRAINAMP file towards MAT format" "$scratch/usage.out" || fail "fenwold printed no usage screen"
  "$bin/fenwold" "$output.vhdr" -h "$scratch/mat" >"$scratch/convert.out" 2>&1 || { cat "$scratch/convert.out"; fail "fenwold failed"; }
  mats=("$scratch"/mat/s01_stim-s01_reject.*mat)
  [ -s "${mats[0]}" ] || fail "fenwold wrote no MAT file into $scratch/mat"
  "$make_asc" "$scratch/s01.asc"
  "$bin/fenwold" "$scratch/s01.asc" >"$scratch/convert.out" 2>&1 || { cat "$scratch/convert.out"; fail "fenwold failed on an ASC file"; }
  [ -s "$scratch/s01.asc.mat" ] || fail "fenwold wrote no MAT file of the ASC file"
fi
if [ -n "$module" ]; then
  # Copies of the scripts outside the checkout, so that no build tree of it is found instead.
  cp -r "$(dirname "$0")/../../scripts" "$scratch/scripts"
  scripts() { (cd "$scratch/clean" && env -u PYTHONPATH "$@"); }
  # Where this python3 has no module of its own (no package installed), the scripts refuse.
  if ! scripts /usr/bin/python3 -c "import ombrix" 2>/dev/null; then
    said=$(scripts "$scratch/scripts/split-list" "$scratch/study/study.txt" "$scratch/lists" 2>&1) &&
      fail "split-list ran without a module"
    [[ $said == "split-list: no Python module ombrix: "*"--target ombrix_python)" ]] && [ "$(wc -l <<<"$said")" -eq 1 ] ||
      fail "split-list without a module said: $said"
  fi
  said=$(scripts PYTHONPATH="$root/usr/lib/python3/dist-packages" "$scratch/scripts/split-list" \
    "$scratch/study/study.txt" "$scratch/lists" 2>&1) || fail "split-list with the package's module: $said"
  [ "$said" = "$scratch/lists/environment-001.txt" ] || fail "split-list with the package's module printed: $said"
  said=$(scripts PYTHONPATH="$root/usr/lib/python3/dist-packages" "$scratch/scripts/study-report" \
    "$scratch/study/study.txt" -o "$scratch/report.html" 2>&1) && grep -q 'class="done"' "$scratch/report.html" ||
    fail "study-report with the package's module: $said"
  # A checkout's build tree: the scripts find the module built there.
  mkdir -p "$scratch/build/test-python"
  ln -s "$build/python" "$scratch/build/test-python/python"
  said=$(scripts "$scratch/scripts/split-list" "$scratch/study/study.txt" "$scratch/lists" 2>&1) ||
    fail "split-list with the build tree's module: $said"
fi
echo "package: $(basename "$deb") holds ${programs[*]}; Depends: $depends"
