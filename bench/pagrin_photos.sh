#!/usr/bin/env bash
# Pagrin against LibreOffice on letters of photos, in the same run: letters
# of twelve photos of 600 x 400 pixels as LibreOffice writes them into RTF
# (PNG, each drawing a \pict of its own): twelve different photos, and four
# photos each drawn three times. Each letter is converted by the driver that
# loads libpagrin.so and by the office suite (headless, a prepared private
# profile, one start per conversion); the table gives the mean wall time of
# five runs of each, the PDFs' sizes, and the image objects of each PDF
# (pdfimages: drawings and distinct objects). Goals: Pagrin at least 50
# times faster, one image object per distinct photo, its PDF no larger than
# the photos' PNG files and a little text.
#   bench/pagrin_photos.sh [build-bench]
set -u
BUILD=${1:-build-bench}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DRIVER=$ROOT/$BUILD/bin/pagrin_convert
OUT=$(mktemp -d /tmp/pagrin_photos_XXXXXX)
PROFILE=$OUT/profile
trap 'rm -rf "$OUT"' EXIT
[ -x "$DRIVER" ] || { echo "$DRIVER is missing: build the target pagrin_convert"; exit 2; }
command -v soffice >/dev/null || { echo "LibreOffice is missing"; exit 2; }
soffice -env:UserInstallation=file://$PROFILE --headless --terminate_after_init >/dev/null 2>&1

# The photos: smooth light and shade with the grain of a camera, which PNG
# compresses as it compresses photographs (about 60 % of the raw pixels).
python3 - "$OUT" <<'EOF'
import math, random, struct, sys, zlib

out = sys.argv[1]

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

def photo(seed, width=600, height=400):
    random.seed(seed)
    rows = bytearray()
    for y in range(height):
        rows.append(1)  # each row as its difference from the pixel before (Sub)
        previous = (0, 0, 0)
        for x in range(width):
            light = 0.5 + 0.5 * math.sin(x / (40 + seed * 7) + seed) * math.cos(y / (55 + seed * 5))
            pixel = tuple(max(0, min(255, int(base * light + 40 + random.gauss(0, 6))))
                          for base in (200 - seed * 9, 150 + seed * 5, 110 + seed * 11))
            rows += bytes((pixel[k] - previous[k]) & 255 for k in range(3))
            previous = pixel
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(bytes(rows), 6)) + chunk(b'IEND', b''))

photos = [photo(seed) for seed in range(12)]
for name, order in (('tolv_bilder', list(range(12))), ('fire_bilder_tre_ganger', [i % 4 for i in range(12)])):
    rtf = ['{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Liberation Serif;}}'
           '\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\n']
    for n, k in enumerate(order):
        rtf.append('\\pard\\plain\\f0\\fs24 Bilde %d fra befaringen.\\par\n'
                   '\\pard\\plain\\f0\\fs24{\\*\\shppict{\\pict\\pngblip\\picw600\\pich400\\picwgoal4500\\pichgoal3000\n'
                   '%s}}\\par\n' % (n + 1, photos[k].hex()))
    open('%s/%s.rtf' % (out, name), 'w').write(''.join(rtf) + '}')
    open('%s/%s.png_bytes' % (out, name), 'w').write(str(sum(len(photos[k]) for k in set(order))))
    open('%s/%s.distinct' % (out, name), 'w').write(str(len(set(order))))
EOF

# Mean wall time in ms of five runs of a command, after one unmeasured run.
mean_ms() {
  python3 - "$@" <<'EOF'
import subprocess, sys, time
command = sys.argv[1:]
subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
times = []
for _ in range(5):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    times.append(time.perf_counter() - start)
print('%.1f' % (1000 * sum(times) / len(times)))
EOF
}

images() { # pdf: drawings/objects
  pdfimages -list "$1" | awk 'NR > 2 && $3 == "image" { n++; o[$11] = 1 } END { print n "/" length(o) }'
}

failed=0
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-24s %9s %9s %7s %9s %9s %9s %11s %11s %s\n' letter pagrin_ms lo_ms speedup pdf_bytes lo_bytes png_bytes \
  images lo_images result
for rtf in "$OUT"/*.rtf; do
  name=$(basename "$rtf" .rtf)
  mine=$OUT/$name.pdf
  mkdir -p "$OUT/lo"
  lo=$OUT/lo/$name.pdf
  t_mine=$(mean_ms "$DRIVER" "$rtf" "$mine")
  t_lo=$(mean_ms soffice -env:UserInstallation=file://$PROFILE --headless --convert-to pdf --outdir "$OUT/lo" "$rtf")
  bytes=$(stat -c %s "$mine")
  png=$(cat "$OUT/$name.png_bytes")
  ours=$(images "$mine")
  theirs=$(images "$lo")
  distinct=$(cat "$OUT/$name.distinct")
  speed=$(python3 -c "print(round($t_lo / max($t_mine, 0.001), 1))")
  verdict=ok
  qpdf --check "$mine" >/dev/null 2>&1 || verdict="qpdf fails"
  [ "${ours#*/}" = "$distinct" ] || verdict="${ours#*/} image objects for $distinct photos"
  [ "$bytes" -le $((png + 50000)) ] || verdict="$verdict; larger than the photos"
  python3 -c "import sys; sys.exit(0 if $speed >= 50 else 1)" || verdict="$verdict; only ${speed}x faster"
  [ "$verdict" = ok ] || failed=1
  printf '%-24s %9s %9s %7s %9s %9s %9s %11s %11s %s\n' "$name" "$t_mine" "$t_lo" "$speed" "$bytes" \
    "$(stat -c %s "$lo")" "$png" "$ours" "$theirs" "$verdict"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $failed
