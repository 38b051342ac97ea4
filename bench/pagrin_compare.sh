#!/usr/bin/env bash
# Pagrin against LibreOffice on the hand-written corpus: each document is
# converted by the office suite (headless, a prepared private profile, one
# start per document) and by the driver that loads libpagrin.so; hyperfine
# times both with start-up; pdfinfo, pdftotext per page (blanks normalised),
# qpdf --check, pdffonts and the sizes are compared. Goals: at least 50 times
# faster, the same page count, the same words on every page. A document
# listed in KNOWN with its reason may differ in its words (reported, not
# failed); it still has to meet the page count and the speed.
#   bench/pagrin_compare.sh [build-bench]
set -u
BUILD=${1:-build-bench}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CORPUS=$ROOT/pdf/tests/data/corpus
DRIVER=$ROOT/$BUILD/bin/pagrin_convert
OUT=$(mktemp -d /tmp/pagrin_compare_XXXXXX)
PROFILE=$OUT/profile
declare -A KNOWN=(
  # The footer's "Side \chpgn av \numpages": LibreOffice shows no bare \numpages
  # control word (only a NUMPAGES field), so its pages read "Side 1 av".
  [headers]="LibreOffice does not show a bare \\numpages; Pagrin writes the page count"
  # Both compute the fields, LibreOffice in its own way.
  [fields]="LibreOffice writes DATE in its locale (12/14/26) past the \\@ picture, shows no IF result and SYMBOL twice"
  # Metafiles are pictures in Pagrin's PDF; LibreOffice draws the chart's texts as text.
  [chart]="Pagrin draws the EMF chart as a picture, so its labels are no PDF text"
  # Penvik's letters hold the same charts; the portfolio's long course table
  # breaks a row later in Pagrin than in LibreOffice.
  [bankbrev]="the chart's labels are no PDF text in Pagrin"
  [fondsbrev]="the chart's labels are no PDF text in Pagrin"
  [portefoljebrev]="the chart's labels; the course table's page break falls a row later in Pagrin"
)
command -v hyperfine >/dev/null || { echo "hyperfine is missing (make bench installs it)"; exit 2; }
[ -x "$DRIVER" ] || { echo "$DRIVER is missing: build the target pagrin_convert"; exit 2; }
soffice -env:UserInstallation=file://$PROFILE --headless --terminate_after_init >/dev/null 2>&1

words() { # file page
  pdftotext -enc UTF-8 -f "$2" -l "$2" "$1" - 2>/dev/null | tr -s ' \t\n\f' '\n' | grep -v '^$' | sort
}
failed=0
# Both times are wall times of whole runs: on a shared machine they move with its load.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %6s %6s %9s %9s %9s %7s %9s %9s %s\n' document pages lo_pg pagrin_ms pagrin_cpu lo_ms speedup \
  pdf_bytes lo_bytes result
for rtf in "$CORPUS"/*.rtf; do
  name=$(basename "$rtf" .rtf)
  mine=$OUT/$name.pdf
  lo=$OUT/lo/$name.pdf
  mkdir -p "$OUT/lo"
  json=$OUT/$name.json
  # Both write a new file each run (replacing one adds the file system's
  # flush on rename, which is no work of either converter).
  hyperfine -N --warmup 1 --runs 5 --export-json "$json" \
    --prepare "rm -f $mine" --prepare "rm -f $lo" \
    "$DRIVER $rtf $mine" \
    "soffice -env:UserInstallation=file://$PROFILE --headless --convert-to pdf --outdir $OUT/lo $rtf" >/dev/null 2>&1
  t_mine=$(python3 -c "import json;print(json.load(open('$json'))['results'][0]['mean']*1000)")
  t_lo=$(python3 -c "import json;print(json.load(open('$json'))['results'][1]['mean']*1000)")
  c_mine=$(python3 -c "import json;r=json.load(open('$json'))['results'][0];print((r['user']+r['system'])*1000)")
  p_mine=$(pdfinfo "$mine" | awk '/^Pages:/{print $2}')
  p_lo=$(pdfinfo "$lo" | awk '/^Pages:/{print $2}')
  verdict=ok
  qpdf --check "$mine" >/dev/null 2>&1 || verdict="qpdf fails"
  [ "$p_mine" = "$p_lo" ] || verdict="pages $p_mine vs $p_lo"
  if [ "$verdict" = ok ]; then
    for ((p = 1; p <= p_mine; p++)); do
      if [ "$(words "$mine" $p)" != "$(words "$lo" $p)" ]; then verdict="words differ on page $p"; break; fi
    done
  fi
  # A listed document may differ in its words only: never in pages or speed.
  if [[ "$verdict" == "words differ"* ]] && [ -n "${KNOWN[$name]:-}" ]; then verdict="known: ${KNOWN[$name]} ($verdict)";
  elif [ "$verdict" != ok ]; then failed=1; fi
  speed=$(python3 -c "print(round($t_lo / max($t_mine, 0.001), 1))")
  if ! python3 -c "import sys; sys.exit(0 if $speed >= 50 else 1)"; then
    [ "$verdict" = ok ] && verdict="only ${speed}x faster" || verdict="$verdict; only ${speed}x faster"
    failed=1
  fi
  printf '%-12s %6s %6s %9.1f %9.1f %9.1f %7s %9s %9s %s\n' "$name" "$p_mine" "$p_lo" "$t_mine" "$c_mine" "$t_lo" \
    "$speed" \
    "$(stat -c %s "$mine")" "$(stat -c %s "$lo")" "$verdict"
  pdffonts "$mine" | tail -n +3 | awk '{print "    font " $1 " emb " $(NF-4)}'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$OUT"
exit $failed
