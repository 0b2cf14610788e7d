#!/usr/bin/env bash
# torvix-sim.exe under Wine plays a data file into COM1 (send --port COM1):
# Wine's COM1 is mapped to a pseudo-terminal whose other end this test reads,
# and every byte arrives as the file holds it; --pty is no option there.
. "$(dirname "$0")/e2e_lib.sh"

SIM_EXE="$WIN_BUILD/tools/sim/torvix-sim.exe"
[ -f "$SIM_EXE" ] || fail "$SIM_EXE not built"
"$SIM" dat --flights 1 --rows 40 -o "$E2E_DIR/sent.DAT" >/dev/null || fail "no data file"
use_wine_com1

# The pseudo-terminal's reading end: COM1's link goes to its other end, then
# what arrives is kept until the simulator ends.
python3 - "$COM1_LINK" "$E2E_DIR/received.DAT" "$E2E_DIR/sim.err" "$WINE" "$SIM_EXE" "$E2E_DIR/sent.DAT" <<'PY' ||
import os, select, subprocess, sys, tty
link, received, errors, wine, sim, sent = sys.argv[1:]
reader, line = os.openpty()
tty.setraw(line)
if os.path.lexists(link):
    os.remove(link)
os.symlink(os.ttyname(line), link)
with open(errors, "wb") as err:
    player = subprocess.Popen([wine, sim, "send", "--port", "COM1", "--final-silence", "0", sent], stderr=err)
data = b""
while player.poll() is None or select.select([reader], [], [], 0.5)[0]:
    if select.select([reader], [], [], 0.5)[0]:
        data += os.read(reader, 65536)
open(received, "wb").write(data)
sys.exit(player.returncode)
PY
  fail "torvix-sim.exe send failed: $(cat "$E2E_DIR/sim.err")"
cmp "$E2E_DIR/sent.DAT" "$E2E_DIR/received.DAT" || fail "the bytes received differ from the file"
grep -q "torvix-sim: done" "$E2E_DIR/sim.err" || fail "no last line: $(cat "$E2E_DIR/sim.err")"
WINEDEBUG=-all "$WINE" "$SIM_EXE" send --pty "$E2E_DIR/sent.DAT" >/dev/null 2>"$E2E_DIR/pty.err" && fail "--pty taken"
grep -q "unknown option --pty" "$E2E_DIR/pty.err" || fail "--pty not refused: $(cat "$E2E_DIR/pty.err")"
echo "PASS"
