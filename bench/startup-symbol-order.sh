#!/usr/bin/env bash
# Writes brain/startup-symbol-order.txt and app/startup-symbol-order.txt: the
# functions of the core library and of the program that run from the
# process's start to the app's first frame, in the order they first run. The
# optimised builds link both with those functions in that order
# (brain/CMakeLists.txt, app/CMakeLists.txt), so start-up touches a few
# contiguous pages of their code instead of most of them. Rerun after larger
# changes of what start-up does and commit the lists with them; a stale list
# only costs that gain.
#
#   bench/startup-symbol-order.sh [<Release build folder>]   (default build/release)
#
# Needs valgrind; builds the start-up probe of that folder first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/release}" && pwd)
cmake --build "$build" --target startup_app_probe >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
QT_QPA_PLATFORM=offscreen \
    valgrind --tool=callgrind --demangle=no --compress-strings=yes \
    --callgrind-out-file="$work/profile" "$build/bench/startup_app_probe" >/dev/null 2>"$work/log" \
    || { cat "$work/log" >&2; exit 1; }

# Callgrind numbers functions in the order it first meets them; keep those
# whose cost lies in the given library or program, by that number.
cat > "$work/order.py" <<'EOF'
import re, sys
path, library = sys.argv[1], sys.argv[2]
objects, functions, seen = {}, {}, set()
current_object = None

def name_ref(text, table):
    match = re.match(r'\((\d+)\)(?: (.*))?$', text)
    number = int(match.group(1))
    if match.group(2) is not None:
        table[number] = match.group(2)
    return number

for line in open(path):
    key, _, value = line.rstrip('\n').partition('=')
    if key == 'ob':
        current_object = name_ref(value, objects)
    elif key == 'cob':
        name_ref(value, objects)
    elif key == 'cfn':
        name_ref(value, functions)
    elif key == 'fn':
        number = name_ref(value, functions)
        if objects.get(current_object, '').endswith(library):
            seen.add(number)
for number in sorted(seen):
    if not functions[number].startswith('0x'):
        print(functions[number])
EOF
python3 "$work/order.py" "$work/profile" /libbrain.so > "$root/brain/startup-symbol-order.txt"
python3 "$work/order.py" "$work/profile" /startup_app_probe > "$root/app/startup-symbol-order.txt"
wc -l "$root/brain/startup-symbol-order.txt" "$root/app/startup-symbol-order.txt"
