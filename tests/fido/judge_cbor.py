# Decodes each hex line of standard input with cbor2 and prints, one line per
# input, the first data item in the test's notation followed by "@" and the
# number of bytes it took, or "error" when cbor2 refuses the input.
import io
import json
import sys

import cbor2


def render(value):
    if isinstance(value, bool):
        return "True" if value else "False"
    if value is None:
        return "None"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        return repr(value)
    if isinstance(value, bytes):
        return "h'" + value.hex() + "'"
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=False)
    if isinstance(value, list):
        return "[" + ",".join(render(item) for item in value) + "]"
    if isinstance(value, dict):
        items = list(value.items())
        if all(isinstance(key, int) and not isinstance(key, bool) for key, _ in items):
            items.sort(key=lambda item: item[0])
        return "{" + ",".join(render(k) + ":" + render(v) for k, v in items) + "}"
    if isinstance(value, cbor2.CBORTag):
        return "tag%d(%s)" % (value.tag, render(value.value))
    return "other:" + type(value).__name__


sys.setrecursionlimit(100000)
for line in sys.stdin.read().split("\n")[:-1]:
    data = bytes.fromhex(line)
    stream = io.BytesIO(data)
    try:
        value = cbor2.CBORDecoder(stream).decode()
        print(render(value) + "@" + str(stream.tell()))
    except Exception as exception:  # cbor2 refuses the input
        print("error")
