# Records the authenticatorCredentialManagement requests that python-fido2's
# CredentialManagement sends with a fixed pinUvAuthToken, one line per request:
# "<protocol> <request> <hex>".
import hashlib
import sys

from fido2 import cbor
from fido2.ctap import CtapDevice
from fido2.ctap2 import Ctap2, CredentialManagement, PinProtocolV1, PinProtocolV2
from fido2.hid import CAPABILITY

TOKEN = b"\x11" * 32
RP_ID_HASH = hashlib.sha256(b"example.com").digest()
CREDENTIAL_ID = bytes(range(16))


class RecordingDevice(CtapDevice):
    """Answers getInfo as a CTAP 2.1 authenticator with credMgmt and every
    other request with success and no data, keeping what was sent."""

    def __init__(self):
        self.sent = []

    @property
    def capabilities(self):
        return CAPABILITY.CBOR

    def call(self, cmd, data=b"", event=None, on_keepalive=None):
        self.sent.append(bytes(data))
        if data[:1] == b"\x04":
            return b"\x00" + cbor.encode(
                {1: ["FIDO_2_0", "FIDO_2_1"], 3: b"\x00" * 16, 4: {"credMgmt": True}}
            )
        return b"\x00"

    def close(self):
        pass

    @classmethod
    def list_devices(cls):
        return iter([])


device = RecordingDevice()
ctap = Ctap2(device)
for protocol in (PinProtocolV1(), PinProtocolV2()):
    manager = CredentialManagement(ctap, protocol, TOKEN)
    requests = [
        ("enumerateRPsBegin", manager.enumerate_rps_begin),
        ("enumerateRPsGetNextRP", manager.enumerate_rps_next),
        ("enumerateCredentialsBegin", lambda: manager.enumerate_creds_begin(RP_ID_HASH)),
        ("enumerateCredentialsGetNextCredential", manager.enumerate_creds_next),
        ("deleteCredential",
         lambda: manager.delete_cred({"id": CREDENTIAL_ID, "type": "public-key"})),
    ]
    for name, send in requests:
        device.sent.clear()
        send()
        print(protocol.VERSION, name, device.sent[0].hex())
