#!/usr/bin/env bash
# A report opened in headless Chromium: the page's script runs to its end
# without a console message, every chart holds the series it should, a
# pointer shows the cursor and the values, a screenshot is taken, and the
# net log shows no request but the page.
# Skipped (exit 77) when chromium is not installed.
set -u
BUILD=$(cd "$1" && pwd)
command -v chromium >/dev/null 2>&1 || { echo "SKIP: chromium is not installed"; exit 77; }
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$DIR"

"$BUILD/tools/sim/torvix-sim" dat --seed 11 --flights 2 --rows 700 --push 0:C3:468:100:20 -o R1.DAT >/dev/null
"$BUILD/torvix-report" --json R1.DAT || fail "no report"
printf '<!DOCTYPE html><html><body><img src="http://127.0.0.1:9/probe.png">%s</body></html>\n' \
  '<script>notDefinedAnywhere();</script>' > broken.html

FLAGS=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --enable-logging=stderr --v=0
       --disable-features=NetworkTimeServiceQuerying)  # the browser's own clock query
[ "$(id -u)" -eq 0 ] && FLAGS+=(--no-sandbox)
browse() {  # profile, then chromium's own arguments
  local profile=$1
  shift
  timeout 120 chromium "${FLAGS[@]}" --user-data-dir="$DIR/$profile" "$@"
}

# Requests a page makes carry its origin as initiator; Chromium's own
# background requests (clock, accounts, updates) carry "not an origin".
page_requests() { grep '"initiator":' "$1" | grep -v '"initiator":"not an origin"' || true; }

# The checks must be able to see a console error and a request at all.
browse p0 --log-net-log="$DIR/broken.json" --dump-dom "file://$DIR/broken.html" > /dev/null 2> broken.log
grep -q 'notDefinedAnywhere' broken.log || fail "console messages do not reach the log; cannot check the page"
page_requests broken.json | grep -q 'probe.png' || fail "the net log does not show a page's request; cannot check"

browse p1 --log-net-log="$DIR/net.json" --dump-dom "file://$DIR/R1.html" > dom.html 2> console.log
grep -i 'CONSOLE' console.log && fail "the page wrote to the console"
charts=$(grep -o '<svg class="chart"' R1.html | wc -l)
grep -q "<body data-charts=\"$charts\">" dom.html || fail "the script did not reach its end over $charts charts"

# Every channel of the JSON's extremes is drawn, in each flight, and nothing else.
expected=$(grep -o '"[A-Z0-9]*": {"min"' R1.json | cut -d'"' -f2 | sort | uniq -c)
drawn=$(grep -o '<path class="line" data-ch="[A-Z0-9]*"' dom.html | cut -d'"' -f4 | sort | uniq -c)
[ -n "$drawn" ] && [ "$expected" = "$drawn" ] || fail "series drawn differ from the channels: $drawn vs $expected"
grep -q '<rect id="f0-a0" class="alarm"' dom.html || fail "the pushed C3 stretch is not shaded"

urls=$(page_requests net.json | grep -o '"url":"[^"]*"' | sort -u)
for url in $urls; do
  [ "$url" = "\"url\":\"file://$DIR/R1.html\"" ] || fail "a request beyond the page: $url"
done

# The pointer over the first chart: a cursor line in every chart and every
# channel's value at that moment (a copy of the page with a script that moves
# the pointer; the page's policy lets its inline script run).
probe='<script>(function () { var s = document.querySelector("svg.chart"), b = s.getBoundingClientRect();
  s.dispatchEvent(new PointerEvent("pointermove", {clientX: b.left + b.width / 2, clientY: b.top + 40}));
  var shown = document.querySelectorAll("section.flight")[0].querySelectorAll(".cursor");
  var on = Array.prototype.filter.call(shown, function (c) { return c.style.display === "inline"; }).length;
  document.body.setAttribute("data-probe", on + " of " + shown.length + " / " +
    document.getElementById("tip").textContent.split("\n").join(" / ")); })();</script>'
page=$(cat R1.html)
printf '%s%s</body></html>\n' "${page%</body></html>*}" "$probe" > probe.html
browse p3 --window-size=1200,900 --dump-dom "file://$DIR/probe.html" > probe_dom.html 2> probe.log
tip=$(grep -o 'data-probe="[^"]*"' probe_dom.html)
[[ $tip =~ data-probe=\"([0-9]+)\ of\ ([0-9]+)\ /\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ \ [0-9.]+\ min\ / ]] ||
  fail "no cursor time: $tip"
[ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ] && [ "${BASH_REMATCH[1]}" -gt 0 ] || fail "cursor lines: $tip"
for ch in E1 C3 OIL BAT; do
  [[ $tip == *"/ $ch "*[0-9]* ]] || fail "the cursor does not show $ch: $tip"
done

browse p2 --window-size=1200,1800 --screenshot="$DIR/shot.png" "file://$DIR/R1.html" > /dev/null 2>&1
[ "$(head -c 4 shot.png | od -An -c | tr -d ' ')" = "211PNG" ] || fail "no screenshot"
cp shot.png "$BUILD/report_browser_test.png"
echo "PASS ($charts charts; screenshot in $BUILD/report_browser_test.png)"
