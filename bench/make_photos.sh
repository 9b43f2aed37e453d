#!/usr/bin/env bash
# Makes N (default 500) JPEG photos of 4000 x 3000 pixels, quality 90, in FOLDER for the
# thumbnail benchmark. Decoding cost must be a camera photo's: the pictures are fractal
# landscapes of colour with sensor-like noise (3 to 6 MB each), never flat colour, which a
# decoder would skip through. A few distinct pictures are rendered once (ImageMagick's convert,
# a few seconds each); the N files are copies of them, so making 500 takes about a minute.
#   bench/make_photos.sh FOLDER [N]
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 FOLDER [N]" >&2
  exit 2
fi
folder=$1
count=${2:-500}
distinct=6
if ! command -v convert >/dev/null 2>&1; then
  echo "$0: ImageMagick's convert is needed (package imagemagick)" >&2
  exit 1
fi
mkdir -p "$folder"
sources=$(mktemp -d)
trap 'rm -rf "$sources"' EXIT

# Rendering at a quarter of the size and enlarging keeps the fractal fast; the noise is added
# at full size, as a sensor would. Every other picture is smoother (a low-ISO shot).
render() {
  local i=$1 noise
  if (( i % 2 )); then noise=0.25; else noise=0.6; fi
  convert -size 1000x750 -seed $((1000 + i)) plasma:fractal -resize '4000x3000!' \
    -seed $((2000 + i)) -attenuate "$noise" +noise Gaussian \
    -quality 90 -sampling-factor 2x2 "$sources/photo$i.jpg"
}
for ((i = 0; i < distinct; i += 2)); do
  render "$i" &
  render $((i + 1)) &
  wait
done

for ((n = 0; n < count; n++)); do
  cp "$sources/photo$((n % distinct)).jpg" "$(printf '%s/IMG_%04d.jpg' "$folder" "$n")"
done
bytes=$(du -sb "$folder" | cut -f1)
echo "$count photos of 4000x3000, $((bytes / 1024 / 1024)) MiB, in $folder"
