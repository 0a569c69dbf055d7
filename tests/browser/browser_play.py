#!/usr/bin/python3
"""Plays a browser towards the native-messaging proxy program.

Usage: browser_play.py <proxy-program> <scenario>
Scenarios:
  bridge      init; register and authenticate with requests built and judged
              by python3-fido2; then, with a request held open on the first
              proxy, a second proxy is refused; the first proxy is closed.
  no-app      init while no app is listening: an "error" reply.
Each passed check prints "OK <check>"; a failure prints "FAIL ..." and exits 1.
Control lines: prints "HOLD" (stop approving on the ring) and "SENT" (the held
request has been sent), then waits for "GO" on stdin before the second proxy
speaks; prints "CLOSED" once the first proxy has ended.
"""
import base64
import json
import os
import select
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fido"))
from ctap_client import ORIGIN, RP, check, make_server  # noqa: E402

from fido2 import cbor  # noqa: E402
from fido2.client import ClientData  # noqa: E402
from fido2.ctap2 import AttestationObject, AuthenticatorData  # noqa: E402
from fido2.utils import websafe_encode  # noqa: E402

REPLY_WAIT_S = 120


class Proxy:
    """One native-messaging port: the proxy program on a pair of pipes."""

    def __init__(self, program):
        self.process = subprocess.Popen([program, "chrome-extension://test/"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def send(self, message):
        data = json.dumps(message).encode("utf-8")
        # Native-messaging frames carry their length in the host's byte order.
        self.process.stdin.write(struct.pack("=I", len(data)) + data)
        self.process.stdin.flush()

    def _read(self, n):
        data = b""
        while len(data) < n:
            ready, _, _ = select.select([self.process.stdout], [], [], REPLY_WAIT_S)
            check(bool(ready), "reply within %d s" % REPLY_WAIT_S)
            chunk = os.read(self.process.stdout.fileno(), n - len(data))
            check(bool(chunk), "proxy still open")
            data += chunk
        return data

    def receive(self):
        (length,) = struct.unpack("=I", self._read(4))
        check(0 < length <= 1024 * 1024, "reply size %d within the browser's limit" % length)
        return json.loads(self._read(length).decode("utf-8"))

    def close(self):
        self.process.stdin.close()
        return self.process.wait(timeout=30)


def b64(data):
    return base64.b64encode(data).decode("ascii")


def build_register(server, user):
    options, state = server.register_begin(user, resident_key=True)
    client_data = ClientData.build(type="webauthn.create", origin=ORIGIN,
                                   challenge=websafe_encode(options["publicKey"].challenge))
    request = {
        1: client_data.hash,
        2: {"id": RP["id"], "name": RP["name"]},
        3: user,
        4: [{"alg": -7, "type": "public-key"}],
        7: {"rk": True},
    }
    return b"\x01" + cbor.encode(request), state, client_data


def build_authenticate(server, credential):
    options, state = server.authenticate_begin([credential])
    client_data = ClientData.build(type="webauthn.get", origin=ORIGIN,
                                   challenge=websafe_encode(options["publicKey"].challenge))
    request = {1: RP["id"], 2: client_data.hash,
               3: [{"type": "public-key", "id": credential.credential_id}]}
    return b"\x02" + cbor.encode(request), state, client_data


def answer_body(reply, name):
    check("response" in reply, name + " answered with a response (%s)" % reply.get("error", ""))
    answer = base64.b64decode(reply["response"], validate=True)
    check(answer[0] == 0, name + " status 0")
    return cbor.decode(answer[1:])


def scenario_bridge(program):
    server = make_server()
    first = Proxy(program)

    first.send({"action": "init", "clientID": "a1"})
    check(first.receive() == {"application_name": "Vaxon", "version": "6.5.1", "clientId": "a1"}, "init")

    user = {"id": b"browser-user", "name": "browser", "displayName": "Browser User"}
    request, state, client_data = build_register(server, user)
    first.send({"action": "register", "clientID": "r1", "request": b64(request)})
    reply = first.receive()
    check(reply.get("clientId") == "r1", "register reply names its client")
    body = answer_body(reply, "register")
    attestation = AttestationObject.create(body[1], body[2], body[3])
    auth_data = server.register_complete(state, client_data, attestation)
    credential = auth_data.credential_data
    check(credential is not None, "attestation verified by Fido2Server")

    request, state, client_data = build_authenticate(server, credential)
    first.send({"action": "authenticate", "clientID": "g1", "request": b64(request)})
    reply = first.receive()
    check(reply.get("clientId") == "g1", "authenticate reply names its client")
    body = answer_body(reply, "authenticate")
    server.authenticate_complete(state, [credential], credential.credential_id, client_data,
                                 AuthenticatorData(body[2]), body[3])
    check(True, "assertion verified by Fido2Server")

    # A request that the ring holds open, then a second proxy meanwhile.
    print("HOLD", flush=True)
    request, _, _ = build_register(server, {"id": b"held", "name": "held", "displayName": "Held"})
    first.send({"action": "register", "clientID": "r2", "request": b64(request)})
    print("SENT", flush=True)
    check(sys.stdin.readline().strip() == "GO", "test says go")
    second = Proxy(program)
    request, _, _ = build_authenticate(server, credential)
    second.send({"action": "authenticate", "clientID": "b1", "request": b64(request)})
    check(second.receive() == {"error": "Another authentication request is in progress", "clientId": "b1"},
          "second proxy refused while a request is open")

    check(first.close() == 0, "first proxy ends when the browser closes its port")
    print("CLOSED", flush=True)
    check(second.close() == 0, "second proxy ends")


def scenario_no_app(program):
    proxy = Proxy(program)
    proxy.send({"action": "init", "clientID": "n1"})
    check(proxy.receive() == {"error": "Vaxon app is not running", "clientId": "n1"}, "error without the app")
    check(proxy.close() == 0, "proxy ends")


def main():
    {"bridge": scenario_bridge, "no-app": scenario_no_app}[sys.argv[2]](sys.argv[1])


if __name__ == "__main__":
    main()
