#!/usr/bin/python3
"""python3-fido2 as an independent CTAP client of the virtual authenticator.

Usage:
  ctap_client.py <port> <scenario>        talk to the raw CTAP socket
  ctap_client.py ble:<path> <scenario>    FIDO BLE framing over the ring's GATT socket
  ctap_client.py hid:<path> <scenario>    CTAPHID over a socket of raw 64-byte reports
  ctap_client.py build-mc <state-file>    print a makeCredential request (hex)
  ctap_client.py verify-mc <state-file> <answer-hex>
Prints one "OK <check>" line per passed check; exits non-zero on a failure.
"""
import json
import socket
import struct
import sys

from fido2 import cbor
from fido2.attestation import AttestationType
from fido2.attestation.packed import PackedAttestation
from fido2.client import ClientData, ClientError, Fido2Client
from fido2.ctap import CtapDevice, CtapError
from fido2.ctap2 import AttestationObject, Ctap2
from fido2.ctap2.credman import CredentialManagement
from fido2.ctap2.pin import ClientPin, PinProtocolV1, PinProtocolV2
from fido2.hid import CAPABILITY, CTAPHID, CtapHidDevice
from fido2.hid.base import CtapHidConnection, HidDescriptor
from fido2.server import Fido2Server
from fido2.utils import websafe_decode, websafe_encode

ORIGIN = "https://example.com"
RP = {"id": "example.com", "name": "Example"}


def check(condition, name):
    if not condition:
        print("FAIL " + name)
        sys.exit(1)
    print("OK " + name)


def expect_ctap_error(code, name, call):
    try:
        call()
    except CtapError as e:
        check(e.code == code, "%s (got 0x%02x)" % (name, e.code))
        return
    check(False, name + " (no error)")


def verify_packed_self(attestation_object, client_data_hash):
    """fido2's packed verifier; only self attestation is expected."""
    result = PackedAttestation().verify(
        attestation_object.att_statement, attestation_object.auth_data, client_data_hash
    )
    if result.attestation_type != AttestationType.SELF:
        raise ValueError("expected self attestation")


def make_server():
    return Fido2Server(RP, attestation="direct", verify_attestation=verify_packed_self)


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise IOError("socket closed")
        data += chunk
    return data


class SocketDevice(CtapDevice):
    def __init__(self, port):
        self._sock = socket.create_connection(("127.0.0.1", port), timeout=60)

    @property
    def capabilities(self):
        return CAPABILITY.CBOR

    def _read(self, n):
        return read_exactly(self._sock, n)

    def call(self, cmd, data=b"", event=None, on_keepalive=None):
        if cmd != CTAPHID.CBOR:
            raise CtapError(CtapError.ERR.INVALID_COMMAND)
        self._sock.sendall(struct.pack(">I", len(data)) + data)
        (length,) = struct.unpack(">I", self._read(4))
        return self._read(length)

    def close(self):
        self._sock.close()

    @classmethod
    def list_devices(cls):
        return iter(())


class BleDevice(CtapDevice):
    """A FIDO BLE client of its own: fragments each message to the Control
    Point Length, writes with response, and reassembles Status notifications
    (KEEPALIVE skipped, ERROR raised)."""

    KEEPALIVE, MSG, ERROR = 0x82, 0x83, 0xBF

    def __init__(self, path):
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(60)
        self._sock.connect(path)
        self._notifications = []
        self.keepalives = 0
        self.cpl = int.from_bytes(self._operation(b"R", b"", b"r"), "big")
        if not 20 <= self.cpl <= 512:
            raise IOError("control point length %d" % self.cpl)
        if self._operation(b"S", b"", b"s") != b"\x01":
            raise IOError("Status subscription refused")

    def _read(self, n):
        return read_exactly(self._sock, n)

    def _next(self):
        op = self._read(1)
        (length,) = struct.unpack(">H", self._read(2))
        return op, self._read(length)

    def _operation(self, op, data, answer):
        self._sock.sendall(op + struct.pack(">H", len(data)) + data)
        while True:
            got, body = self._next()
            if got == b"N":
                self._notifications.append(body)
            elif got == answer:
                return body

    def _notification(self):
        if self._notifications:
            return self._notifications.pop(0)
        while True:
            got, body = self._next()
            if got == b"N":
                return body

    @property
    def capabilities(self):
        return CAPABILITY.CBOR

    def call(self, cmd, data=b"", event=None, on_keepalive=None):
        if cmd != CTAPHID.CBOR:
            raise CtapError(CtapError.ERR.INVALID_COMMAND)
        frame = bytes([self.MSG]) + struct.pack(">H", len(data)) + data
        fragments = [frame[: self.cpl]]
        rest, seq = frame[self.cpl:], 0
        while rest:
            fragments.append(bytes([seq]) + rest[: self.cpl - 1])
            rest, seq = rest[self.cpl - 1:], (seq + 1) & 0x7F
        for fragment in fragments:
            if self._operation(b"W", fragment, b"w") != b"\x01":
                raise IOError("Control Point write refused")
        while True:
            first = self._notification()
            if first[0] == self.KEEPALIVE:
                self.keepalives += 1
                if on_keepalive:
                    on_keepalive(first[3])
                continue
            if first[0] == self.ERROR:
                raise IOError("ERROR frame 0x%02x" % first[3])
            if first[0] != self.MSG:
                raise IOError("unexpected frame 0x%02x" % first[0])
            (length,) = struct.unpack(">H", first[1:3])
            body, seq = first[3:], 0
            while len(body) < length:
                part = self._notification()
                if part[0] != seq:
                    raise IOError("SEQ 0x%02x, expected 0x%02x" % (part[0], seq))
                body += part[1:]
                seq = (seq + 1) & 0x7F
            return body[:length]

    def close(self):
        self._sock.close()

    @classmethod
    def list_devices(cls):
        return iter(())


class SocketHidConnection(CtapHidConnection):
    """Raw 64-byte reports over a Unix socket."""

    def __init__(self, path):
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(60)
        self._sock.connect(path)

    def read_packet(self):
        return read_exactly(self._sock, 64)

    def write_packet(self, data):
        if len(data) != 64:
            raise IOError("report of %d bytes" % len(data))
        self._sock.sendall(data)

    def close(self):
        self._sock.close()


def open_device(address):
    if address.startswith("ble:"):
        return BleDevice(address[4:])
    if address.startswith("hid:"):
        path = address[4:]
        return CtapHidDevice(HidDescriptor(path, 0x1209, 0x0001, 64, 64), SocketHidConnection(path))
    return SocketDevice(int(address))


def scenario_hid(device):
    check(device.ping(b"ping over CTAPHID" * 8) == b"ping over CTAPHID" * 8, "ping of 136 bytes")
    check(device.capabilities & CAPABILITY.CBOR, "CBOR capability")
    device.wink()
    check(True, "wink")
    scenario_info(device)
    client = Fido2Client(device, ORIGIN)
    credential = register(client, make_server(), {"id": b"hid-user", "name": "hid", "displayName": "HID"})
    check(credential.credential_data is not None, "makeCredential over HID verified")


def scenario_populate(device):
    """Two relying parties with three passkeys each."""
    for rp_id in ("example.com", "example.org"):
        server = Fido2Server({"id": rp_id, "name": rp_id}, attestation="direct",
                             verify_attestation=verify_packed_self)
        client = Fido2Client(device, "https://" + rp_id)
        for index in range(3):
            name = "user%d@%s" % (index, rp_id)
            register(client, server, {"id": ("%s-%d" % (rp_id, index)).encode(), "name": name,
                                      "displayName": "User %d" % index})
        check(True, "three passkeys for " + rp_id)


def scenario_grid(device, rps, creds):
    """R relying parties with C passkeys each."""
    for r in range(rps):
        rp_id = "rp%d.example" % r
        server = Fido2Server({"id": rp_id, "name": rp_id}, attestation="none")
        client = Fido2Client(device, "https://" + rp_id)
        for c in range(creds):
            register(client, server, {"id": ("%d-%d" % (r, c)).encode(), "name": "u%d" % c, "displayName": "U"})
    print("OK grid %dx%d" % (rps, creds))


def scenario_timed_list(device, rounds):
    """Lists every passkey `rounds` times; prints the mean time and the exchanges of one listing."""
    import time

    class Counting(CtapDevice):
        def __init__(self, inner):
            self.inner, self.calls = inner, 0

        @property
        def capabilities(self):
            return inner.capabilities

        def call(self, *args, **kwargs):
            self.calls += 1
            return self.inner.call(*args, **kwargs)

        def close(self):
            self.inner.close()

        @classmethod
        def list_devices(cls):
            return iter(())

    inner = device
    counting = Counting(device)
    total, found = 0.0, 0
    for _ in range(rounds):
        counting.calls = 0
        start = time.perf_counter()
        ctap2 = Ctap2(counting)  # getInfo, as every listing of the app starts with it
        protocol = PinProtocolV2()
        token = ClientPin(ctap2, protocol).get_uv_token(ClientPin.PERMISSION.CREDENTIAL_MGMT)
        manager = CredentialManagement(ctap2, protocol, token)
        found = 0
        for rp in manager.enumerate_rps():
            found += len(manager.enumerate_creds(rp[CredentialManagement.RESULT.RP_ID_HASH]))
        total += time.perf_counter() - start
    print("LISTING %d %d %.3f" % (found, counting.calls, total / rounds * 1000.0))


def scenario_list(device):
    """Prints every passkey as CRED <rpId> <name> <displayName> <credentialId hex> <user id hex>."""
    ctap2 = Ctap2(device)
    protocol = PinProtocolV2()
    token = ClientPin(ctap2, protocol).get_uv_token(ClientPin.PERMISSION.CREDENTIAL_MGMT)
    manager = CredentialManagement(ctap2, protocol, token)
    R = CredentialManagement.RESULT
    for rp in manager.enumerate_rps():
        for cred in manager.enumerate_creds(rp[R.RP_ID_HASH]):
            user = cred[R.USER]
            print("CRED %s %s %s %s %s" % (rp[R.RP]["id"], user["name"], user["displayName"].replace(" ", "_"),
                                        cred[R.CREDENTIAL_ID]["id"].hex(), user["id"].hex()))


def register(client, server, user, resident=True, credentials=None):
    options, state = server.register_begin(
        user, credentials=credentials, resident_key=resident, user_verification="preferred"
    )
    result = client.make_credential(options["publicKey"])
    return server.register_complete(state, result.client_data, result.attestation_object)


def scenario_info(device):
    info = Ctap2(device).get_info()
    check(info.versions == ["FIDO_2_0", "FIDO_2_1"], "versions")
    check(info.pin_uv_protocols == [2, 1], "protocols")
    options = info.options
    check(options.get("rk") and options.get("up") and options.get("uv"), "rk up uv")
    check(options.get("pinUvAuthToken") and options.get("credMgmt"), "pinUvAuthToken credMgmt")
    check(options.get("clientPin") is False, "clientPin false")
    check("U2F_V2" not in info.versions, "no U2F")


def scenario_register(device):
    client = Fido2Client(device, ORIGIN)
    server = make_server()
    alice = register(client, server, {"id": b"alice-id", "name": "alice", "displayName": "Alice"})
    check(alice.is_user_present() and alice.is_user_verified(), "makeCredential flags")
    check(alice.credential_data.aaguid != b"\0" * 16, "aaguid")

    counters = []
    for _ in range(2):
        options, state = server.authenticate_begin([alice.credential_data])
        selection = client.get_assertion(options["publicKey"])
        response = selection.get_response(0)
        server.authenticate_complete(
            state, [alice.credential_data], response.credential_id, response.client_data,
            response.authenticator_data, response.signature,
        )
        counters.append(response.authenticator_data.counter)
    check(counters[1] > counters[0] > 0, "assertion verified, counter rises %s" % counters)

    bob = register(client, server, {"id": b"bob-id", "name": "bob", "displayName": "Bob"})
    options, state = server.authenticate_begin()
    selection = client.get_assertion(options["publicKey"])
    assertions = selection.get_assertions()
    check(len(assertions) == 2, "discoverable assertions with getNextAssertion")
    names = set()
    for index in range(len(assertions)):
        response = selection.get_response(index)
        server.authenticate_complete(
            state, [alice.credential_data, bob.credential_data], response.credential_id,
            response.client_data, response.authenticator_data, response.signature,
        )
        names.add(assertions[index].user["name"])
    check(names == {"alice", "bob"}, "both accounts signed")

    try:
        register(client, server, {"id": b"alice-id", "name": "alice"},
                 credentials=[alice.credential_data])
        check(False, "excludeList")
    except ClientError as e:
        check(e.code == ClientError.ERR.DEVICE_INELIGIBLE, "excludeList refused")


def scenario_uvtoken(device):
    ctap2 = Ctap2(device)
    client = Fido2Client(device, ORIGIN)
    server = make_server()
    for name in ("carol", "dave"):
        register(client, server, {"id": name.encode(), "name": name, "displayName": name})
    for protocol in (PinProtocolV1(), PinProtocolV2()):
        tag = "protocol %d" % protocol.VERSION
        token = ClientPin(ctap2, protocol).get_uv_token(ClientPin.PERMISSION.CREDENTIAL_MGMT)
        manager = CredentialManagement(ctap2, protocol, token)
        metadata = manager.get_metadata()
        count = metadata[CredentialManagement.RESULT.EXISTING_CRED_COUNT]
        check(count >= 1, tag + " metadata")
        rps = manager.enumerate_rps()
        check([rp[CredentialManagement.RESULT.RP]["id"] for rp in rps] == ["example.com"], tag + " RPs")
        creds = manager.enumerate_creds(rps[0][CredentialManagement.RESULT.RP_ID_HASH])
        check(len(creds) == count, tag + " credentials")
        manager.delete_cred(creds[0][CredentialManagement.RESULT.CREDENTIAL_ID])
        after = manager.get_metadata()[CredentialManagement.RESULT.EXISTING_CRED_COUNT]
        check(after == count - 1, tag + " delete")

        wrong = CredentialManagement(ctap2, protocol, bytes(b ^ 1 for b in token))
        expect_ctap_error(CtapError.ERR.PIN_AUTH_INVALID, tag + " wrong pinUvAuthParam", wrong.get_metadata)

    protocol = PinProtocolV2()
    token = ClientPin(ctap2, protocol).get_uv_token(ClientPin.PERMISSION.MAKE_CREDENTIAL, "example.com")
    manager = CredentialManagement(ctap2, protocol, token)
    expect_ctap_error(CtapError.ERR.UNAUTHORIZED_PERMISSION, "token without credMgmt permission",
                      manager.get_metadata)


def scenario_pin(device):
    ctap2 = Ctap2(device)
    pin = ClientPin(ctap2, PinProtocolV2())
    pin.set_pin("4711")
    check(ctap2.get_info().options.get("clientPin") is True, "PIN set")
    token = pin.get_pin_token("4711", ClientPin.PERMISSION.CREDENTIAL_MGMT)
    metadata = CredentialManagement(ctap2, PinProtocolV2(), token).get_metadata()
    check(CredentialManagement.RESULT.EXISTING_CRED_COUNT in metadata, "token from PIN")
    expect_ctap_error(CtapError.ERR.MISSING_PARAMETER, "no permissions", lambda: pin.get_pin_token("4711"))
    expect_ctap_error(CtapError.ERR.PIN_INVALID, "wrong PIN",
                      lambda: pin.get_pin_token("0000", ClientPin.PERMISSION.CREDENTIAL_MGMT))

    legacy = ClientPin(ctap2, PinProtocolV1())
    legacy._supports_permissions = False
    token = legacy.get_pin_token("4711")
    check(len(token) == 32, "getPinToken")
    client = Fido2Client(device, ORIGIN)
    credential = register(client, make_server(), {"id": b"erin", "name": "erin"}, resident=False)
    check(credential.is_user_present(), "makeCredential in PIN mode")


def build_make_credential(state_file):
    server = make_server()
    options, state = server.register_begin(
        {"id": b"ring-user", "name": "ring", "displayName": "Ring User"}, resident_key=True
    )
    public_key = options["publicKey"]
    client_data = ClientData.build(
        type="webauthn.create", origin=ORIGIN, challenge=websafe_encode(public_key.challenge)
    )
    request = {
        1: client_data.hash,
        2: {"id": RP["id"], "name": RP["name"]},
        3: {"id": b"ring-user", "name": "ring", "displayName": "Ring User"},
        4: [{"alg": -7, "type": "public-key"}],
        7: {"rk": True},
    }
    with open(state_file, "w") as f:
        json.dump({"state": state, "client_data": websafe_encode(client_data)}, f)
    print((b"\x01" + cbor.encode(request)).hex())


def verify_make_credential(state_file, answer_hex):
    answer = bytes.fromhex(answer_hex)
    check(answer[0] == 0, "status 0")
    body = answer[1:]
    check(cbor.encode(cbor.decode(body)) == body, "canonical CBOR")
    with open(state_file) as f:
        saved = json.load(f)
    client_data = ClientData(websafe_decode(saved["client_data"]))
    attestation = AttestationObject.create(*[cbor.decode(body)[k] for k in (1, 2, 3)])
    auth_data = make_server().register_complete(saved["state"], client_data, attestation)
    check(auth_data.credential_data is not None, "attestation verified")


def main():
    if sys.argv[1] == "build-mc":
        build_make_credential(sys.argv[2])
        return
    if sys.argv[1] == "verify-mc":
        verify_make_credential(sys.argv[2], sys.argv[3])
        return
    device = open_device(sys.argv[1])
    if sys.argv[2] == "grid":
        scenario_grid(device, int(sys.argv[3]), int(sys.argv[4]))
        device.close()
        return
    if sys.argv[2] == "timed-list":
        scenario_timed_list(device, int(sys.argv[3]))
        device.close()
        return
    {
        "info": scenario_info,
        "register": scenario_register,
        "uvtoken": scenario_uvtoken,
        "pin": scenario_pin,
        "hid": scenario_hid,
        "populate": scenario_populate,
        "list": scenario_list,
    }[sys.argv[2]](device)
    device.close()


if __name__ == "__main__":
    main()
