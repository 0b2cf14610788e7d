#!/usr/bin/env bash
# Seed corpora of the fuzz targets, made by the simulator and taken from the
# golden inputs: make_seeds.sh TORVIX-SIM OUTDIR. Small files only, so that
# the fuzzer spends its runs on mutations, not on long inputs.
set -euo pipefail
sim=$1
out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$out"
mkdir -p "$out"/{data_file,data_file_faults,palm_archive,settings,header_line}

cp "$here"/tests/golden/*/input/*.DAT "$out"/data_file/
cp "$here"/tests/golden/*/input/*.PDB "$out"/palm_archive/

n=0
dat() { n=$((n + 1)); "$sim" dat --flights 2 --rows 12 "$@" -o "$out/data_file/sim$n.DAT" >/dev/null; }
dat --seed 1
dat --seed 2 --twin
dat --seed 3 --engine-celsius --oat-celsius --interval 2
dat --seed 4 --bad-line-checksum D --lower-case-hex F
dat --seed 5 --stray-bytes A --lf-only --unknown-line Z,1,2
dat --seed 6 --bad-flight-header 0:5 --bad-record 1:2
dat --seed 7 --cut-flight 1 --no-trailing-line
dat --seed 8 --zero-length-entry 1 --long-listing 0:4000
dat --seed 9 --repeat-line T --extra-fields C --flights 4 --rows 4

# The same data files with a failing file operation in front: the n-th
# name the folder's operations name, the kind of operation (bits 3-5; 0
# open, 2 write, 4 close, 7 rename) with the errno (bits 0-1) and two
# workers ahead (bit 2), and the operations of that kind on that file that
# succeed first.
for f in "$out"/data_file/sim[1-3].DAT "$out"/data_file/R180817.DAT; do
  for plan in "0 0 0" "0 4 0" "1 0 0" "1 2 0" "1 2 3" "2 0 0" "2 2 0" "2 7 0" "4 7 0"; do
    read -r file kind after <<<"$plan"
    for e in 0 1 3 5; do
      { printf "\\$(printf '%03o' "$file")\\$(printf '%03o' $((kind * 8 + e)))\\$(printf '%03o' "$after")"; cat "$f"; } \
        > "$out/data_file_faults/$(basename "$f" .DAT)-$file-$kind-$after-$e"
    done
  done
done

"$sim" pdb --seed 11 --flights 1 --rows 10 -o "$out/palm_archive/small.PDB" >/dev/null
# Long enough to cross the archive's 4096-byte slices.
"$sim" pdb --seed 12 --flights 2 --rows 120 -o "$out/palm_archive/slices.PDB" >/dev/null

# The first byte picks a failing file operation (see settings_target.cpp).
cfg() { printf "$1" > "$out/settings/$2"; }
cfg '\x00"COM2:","9600"\r\n' plain
cfg '\x00COM3:,19200\n' unquoted
cfg '\x00 "COM1:" , "19200" junk\r\n' spaced
cfg '\x00"COM5:","4800"\r\n' refused
cfg '\x8a"COM4:","9600"\r\n' failing-write
cfg '\xc0' no-file

# Header lines of the golden inputs, one line a file.
i=0
for f in "$here"/tests/golden/*/input/*.DAT; do
  while IFS= read -r line; do
    i=$((i + 1))
    printf '%s\n' "$line" > "$out/header_line/line$i"
  done < <(head -n 8 "$f")
done
