#!/usr/bin/env bash
# The costliest SVG documents we know, each converted to the windows set:
# time, peak memory (the drawing process included) and the outcome, beside
# an ordinary icon master. Usage: bench/svg_worst_cases.sh [BUILD_DIR] [FOLDER]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
base=${2:-/dev/shm}
work=$(mktemp -d "$base/mefa-svg-worst.XXXXXX")
trap 'rm -rf "$work"' EXIT
ours="$build/mefa-pix-convert"

python3 - "$work" <<'PY'
import sys, zlib, struct, base64
out = sys.argv[1]
head = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="1024" height="1024">'
def write(name, body, prolog=''):
    with open(f'{out}/{name}.svg', 'w') as f:
        f.write(prolog + head + body + '</svg>')
# An ordinary master: a few hundred shapes and gradients.
shapes = ''.join(f'<circle cx="{(i*37)%1024}" cy="{(i*91)%1024}" r="{8+i%40}" fill="url(#g{i%4})" stroke="#234" stroke-width="2"/>' for i in range(300))
grads = ''.join(f'<linearGradient id="g{i}"><stop offset="0" stop-color="#{i*3:x}48"/><stop offset="1" stop-color="#f{i:x}0"/></linearGradient>' for i in range(4))
write('ordinary', f'<defs>{grads}</defs>{shapes}')
write('deep_nesting', '<g>' * 200000 + '</g>' * 200000)
write('nesting_under_xml_limit', '<g opacity="0.99">' * 250 + '<rect width="1024" height="1024"/>' + '</g>' * 250)
write('huge_blur', '<filter id="f" x="-1e6" y="-1e6" width="3e6" height="3e6"><feGaussianBlur stdDeviation="1e7"/></filter>'
      '<rect width="1024" height="1024" filter="url(#f)"/>')
write('many_blurs', '<filter id="f"><feGaussianBlur stdDeviation="40"/></filter>' +
      '<rect width="1024" height="1024" filter="url(#f)"/>' * 20000)
write('million_elements', '<g/>' * 1100000)
write('full_canvas_rects', '<rect width="1024" height="1024" fill-opacity="0.01"/>' * 150000)
write('long_path', '<path stroke="#000" stroke-width="3" fill="none" d="M0 0' +
      ''.join(f'L{(i*7)%1024} {(i*13)%1024}' for i in range(700000)) + '"/>')
write('use_amplification', '<defs><rect id="a0" width="1024" height="1024" fill-opacity="0.001"/>' +
      ''.join(f'<g id="a{i}">' + f'<use xlink:href="#a{i-1}"/>' * 10 + '</g>' for i in range(1, 10)) + '</defs><use xlink:href="#a9"/>')
laughs = '<!DOCTYPE svg [<!ENTITY l0 "lollollollollollollollollollol">' + ''.join(
    f'<!ENTITY l{i} "' + f'&l{i-1};' * 10 + '">' for i in range(1, 10)) + ']>'
write('billion_laughs', '<text y="20">&l9;</text>', '<?xml version="1.0"?>' + laughs)
big = 'x' * 100000
write('quadratic_entities', '<text y="20">' + '&b;' * 80000 + '</text>',
      f'<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY b "{big}">]>')
# A PNG declaring 30000 x 30000, all zero: a megabyte that decodes to gigabytes.
raw = zlib.compressobj(9)
row = b'\0' * (30000 * 4 + 1)
data = b''.join(raw.compress(row) for _ in range(30000)) + raw.flush()
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 30000, 30000, 8, 6, 0, 0, 0)) + chunk(b'IDAT', data) + chunk(b'IEND', b'')
write('huge_embedded_image', f'<image width="1024" height="1024" xlink:href="data:image/png;base64,{base64.b64encode(png).decode()}"/>')
write('tiny_pattern_tiles', '<pattern id="p" width="0.01" height="0.01" patternUnits="userSpaceOnUse"><rect width="0.005" height="0.005"/></pattern>'
      '<rect width="1024" height="1024" fill="url(#p)"/>')
write('nested_patterns', ''.join(f'<pattern id="p{i}" width="1" height="1" patternUnits="userSpaceOnUse" patternTransform="scale(0.5)"><rect width="1" height="1" fill="url(#p{i-1})"/></pattern>' if i else '<pattern id="p0" width="1" height="1"><rect width="1" height="1"/></pattern>' for i in range(60))
      + '<rect width="1024" height="1024" fill="url(#p59)"/>')
PY

printf '%-24s %9s %8s %9s  %s\n' document bytes seconds 'peak MiB' outcome
for file in "$work"/*.svg; do
  name=$(basename "$file" .svg)
  /usr/bin/time -f '%e %M' -o "$work/usage" "$ours" --sizes windows "$file" >"$work/out" 2>"$work/err" && rc=0 || rc=$?
  read -r seconds kib < <(tail -n 1 "$work/usage")
  if [ "$rc" -eq 0 ]; then outcome=converted; else outcome=$(sed 's/^mefa-pix-convert: //' "$work/err" | head -c 110); fi
  printf '%-24s %9s %8s %9s  %s\n' "$name" "$(stat -c %s "$file")" "$seconds" "$((kib / 1024))" "$outcome"
done
