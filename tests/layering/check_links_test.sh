#!/usr/bin/env bash
# The link check passes a link graph that keeps to the module graph and fails
# each kind of break: a library linking sideways or upward, a test reaching
# a folder it may not use through the simulator, a test linking the
# terminal, and a link to a library the graph does not describe.
set -u
CHECK=$1
GRAPH=$(mktemp)
trap 'rm -f "$GRAPH"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

make_graph() {
  cat >"$GRAPH" <<'LINES'
target torvix_platform platform :
target torvix_terminal platform : torvix_platform
target torvix_core core : torvix_platform
target torvix_output output : torvix_core
target torvix_decoder decoder : torvix_output
target torvix_download download : torvix_core
target torvix_report report : torvix_decoder
target torvix app : torvix_report torvix_download torvix_terminal
target torvix_sim sim : torvix_decoder
test test_download download : torvix_download
test test_report report : torvix_report torvix_sim
LINES
}

make_graph
bash "$CHECK" "$GRAPH" >/dev/null || fail "a graph that keeps to the module graph was refused"

: >"$GRAPH"
bash "$CHECK" "$GRAPH" >/dev/null && fail "an empty link graph was passed"

breaks=(
  "target torvix_decoder decoder : torvix_download|torvix_decoder|decoder to download"
  "target torvix_core core : torvix_output|torvix_core|upward"
  "test test_download download : torvix_sim|test_download|download tests through the simulator to the decoder"
  "test test_output output : torvix_sim|test_output|output tests through the simulator to the decoder"
  "test test_core core : torvix_terminal|test_core|a test linking the terminal"
  "test test_report report : torvix_plotter|test_report|a library the graph does not describe"
)
for case in "${breaks[@]}"; do
  IFS='|' read -r line target legend <<<"$case"
  make_graph
  echo "$line" >>"$GRAPH"
  output=$(bash "$CHECK" "$GRAPH") && fail "$legend was not found"
  grep -q "^$target " <<<"$output" || fail "$legend: the report does not name $target: $output"
done
echo "the link check finds every kind of break"
