#!/usr/bin/env bash
# A report opened in headless Chromium: the page's script runs to its end
# without a console message, every chart holds the series it should, a
# pointer shows the cursor and the values with their units, the charts are
# readable at 700 and 1200 px (legend marks drawn as their lines, the limit
# lines and the alarm and drop-out bands with legend entries, no two texts
# of a chart overlapping, no text under 10 px, no sideways scrolling, the
# flights table whole in view),
# a screenshot is taken, and the net log shows no request but the page.
# The logbook's trend page (torvix-log report) is held to the same layout,
# its flights' stories opened, and to loading nothing, its script-free page
# writing nothing to the console.
# Skipped (exit 77) when chromium is not installed.
set -u
BUILD=$(cd "$1" && pwd)
command -v chromium >/dev/null 2>&1 || { echo "SKIP: chromium is not installed"; exit 77; }
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$DIR"

# The widest legends: nine cylinders with two turbine probes, and a twin.
"$BUILD/tools/sim/torvix-sim" dat --seed 11 --flights 2 --rows 700 --cylinders 9 --t2 --push 0:C3:468:100:20 \
  --push 0:E2:NA:200:20 --bad-record 1:30 -o R1.DAT >/dev/null
"$BUILD/tools/sim/torvix-sim" dat --seed 12 --flights 2 --rows 300 --twin --cylinders 6 --turbo -o TW.DAT >/dev/null
"$BUILD/torvix-report" --json R1.DAT TW.DAT || fail "no report"
# Thirty flights of nine cylinders, C3 drifting: a finding, every legend full.
"$BUILD/tools/sim/torvix-sim" dat --aircraft N9 --first-flight 1 --flights 30 --rows 200 --cylinders 9 \
  --drift C3:+2 -o SERIES.DAT >/dev/null
# Two more with findings: their stories, opened, are checked too.
"$BUILD/tools/sim/torvix-sim" dat --aircraft N9 --first-flight 31 --flights 2 --cylinders 9 --event hot-climb \
  --event probe -o EVENTS.DAT >/dev/null
"$BUILD/torvix-log" --db log.sqlite add SERIES.DAT EVENTS.DAT >/dev/null && "$BUILD/torvix-log" --db log.sqlite report ||
  fail "no trend page"
grep -q '<details><summary>' N9-trends.html || fail "the trend page shows no story"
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

browse p5 --log-net-log="$DIR/trends_net.json" --dump-dom "file://$DIR/N9-trends.html" > /dev/null 2> trends.log
grep -i 'CONSOLE' trends.log && fail "the trend page wrote to the console"
for url in $(page_requests trends_net.json | grep -o '"url":"[^"]*"' | sort -u); do
  [ "$url" = "\"url\":\"file://$DIR/N9-trends.html\"" ] || fail "a request beyond the trend page: $url"
done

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
# Each value in the CSV's precision (BAT in tenths) and with its unit.
for shown in "E1:[0-9]+:°F" "C3:[0-9]+:°F" "OIL:[0-9]+:°F" "BAT:[0-9]+\.[0-9]:V"; do
  IFS=: read -r ch number unit <<< "$shown"
  [[ $tip =~ "/ $ch "\ +$number(\.\.$number)?" $unit " ]] || fail "the cursor does not show $ch in $unit: $tip"
done

# The charts' layout as the browser draws it, page by page and at two window
# widths: a copy of the page with a checker that writes what it found.
cat > check.js <<'EOF'
(function () {
  'use strict';
  var problems = [], smallest = Infinity, cylinders = {};
  function overlap(a, b) {
    return Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
           Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
  }
  function outside(a, frame) {
    return a.left < frame.left - 0.5 || a.right > frame.right + 0.5 || a.top < frame.top - 0.5 ||
           a.bottom > frame.bottom + 0.5;
  }
  document.querySelectorAll('details').forEach(function (d) { d.open = true; });  // the stories, opened
  var page = document.documentElement;
  if (page.scrollWidth > page.clientWidth) problems.push('the page scrolls sideways: ' + page.scrollWidth + ' px');
  // The flights table whole in its box: the alarm, drop-out and data columns in view.
  var flights = document.querySelector('table.flights');
  if (flights && flights.parentNode.scrollWidth > flights.parentNode.clientWidth + 0.5) {
    problems.push('the flights table scrolls: ' + flights.parentNode.scrollWidth + ' px in ' +
                  flights.parentNode.clientWidth);
  }
  document.querySelectorAll('svg.chart, svg.trend').forEach(function (svg) {
    var name = svg.getAttribute('data-ch') || svg.getAttribute('data-trend'), frame = svg.getBoundingClientRect();
    var texts = Array.prototype.slice.call(svg.querySelectorAll('text'));
    var boxes = texts.map(function (t) { return t.getBoundingClientRect(); });
    texts.forEach(function (t, i) {
      var size = parseFloat(getComputedStyle(t).fontSize) * t.getScreenCTM().a;
      smallest = Math.min(smallest, size);
      if (size < 9.99) problems.push(name + ': "' + t.textContent + '" at ' + size.toFixed(1) + ' px');
      if (outside(boxes[i], frame)) problems.push(name + ': "' + t.textContent + '" outside the chart');
      for (var j = 0; j < i; ++j) {
        if (overlap(boxes[i], boxes[j])) problems.push(name + ': "' + t.textContent + '" on "' + texts[j].textContent + '"');
      }
    });
    // What is drawn over the plot has its legend entry.
    [['path.limit:not(.key-limit)', '.key-limit', 'limit line'], ['rect.alarm:not(.key-alarm)', '.key-alarm', 'alarm band'],
     ['rect.dropout:not(.key-dropout)', '.key-dropout', 'drop-out band']].forEach(function (mark) {
      if (svg.querySelector(mark[0]) && !svg.querySelector(mark[1])) problems.push(name + ': ' + mark[2] + ' without a legend entry');
    });
    var styles = {};
    svg.querySelectorAll('path.line[data-ch]').forEach(function (line) {
      var ch = line.getAttribute('data-ch'), drawn = getComputedStyle(line);
      var style = drawn.stroke + ' ' + drawn.strokeDasharray;
      var key = svg.querySelector('.key[data-ch="' + ch + '"]');
      var mark = key && getComputedStyle(key);
      if (!mark || mark.stroke + ' ' + mark.strokeDasharray !== style) {
        problems.push(name + ': legend mark of ' + ch + ' is ' + (mark ? mark.stroke + ' ' + mark.strokeDasharray : 'missing') +
                      ', its line ' + style);
      }
      if (styles[style]) problems.push(name + ': ' + ch + ' drawn as ' + styles[style]);
      styles[style] = ch;
      var cylinder = /^[LR]?[EC]([0-9])$/.exec(ch);
      if (cylinder) {
        var first = cylinders[cylinder[1]];
        if (first && first.style !== style) problems.push(ch + ' drawn unlike ' + first.ch);
        cylinders[cylinder[1]] = first || {style: style, ch: ch};
      }
    });
  });
  document.body.setAttribute('data-check', problems.length ? problems.slice(0, 6).join(' | ')
                                                           : 'ok, smallest text ' + smallest.toFixed(1) + ' px');
})();
EOF
for report in R1 TW N9-trends; do
  page=$(cat $report.html)
  printf '%s<script>%s</script></body></html>\n' "${page%</body></html>*}" "$(cat check.js)" > check_$report.html
  for width in 700 1200; do
    browse p4 --window-size=$width,900 --dump-dom "file://$DIR/check_$report.html" > check_dom.html 2> check.log
    result=$(grep -o 'data-check="[^"]*"' check_dom.html)
    [[ $result == 'data-check="ok, '* ]] || fail "$report.html at $width px: ${result:-the checker did not run}"
  done
done

browse p2 --window-size=1200,1800 --screenshot="$DIR/shot.png" "file://$DIR/R1.html" > /dev/null 2>&1
[ "$(head -c 4 shot.png | od -An -c | tr -d ' ')" = "211PNG" ] || fail "no screenshot"
cp shot.png "$BUILD/report_browser_test.png"
echo "PASS ($charts charts; screenshot in $BUILD/report_browser_test.png)"
