# Independent answers for the PIN/UV auth protocol crypto tests.
#   ecdh <private key hex>: prints the public key of that private key
#     ("x y"), then a fresh peer key and the shared secret python's
#     cryptography computes with it ("peerX peerY Z").
#   kdf <Z hex>...: prints, per Z, python-fido2's PinProtocolV1 and
#     PinProtocolV2 kdf ("v1 v2").
import sys

from cryptography.hazmat.backends import default_backend
from cryptography.hazmat.primitives.asymmetric import ec
from fido2.ctap2 import PinProtocolV1, PinProtocolV2


def coordinates(public_key):
    numbers = public_key.public_numbers()
    return numbers.x.to_bytes(32, "big").hex(), numbers.y.to_bytes(32, "big").hex()


if sys.argv[1] == "ecdh":
    backend = default_backend()
    ours = ec.derive_private_key(int(sys.argv[2], 16), ec.SECP256R1(), backend)
    print(*coordinates(ours.public_key()))
    peer = ec.generate_private_key(ec.SECP256R1(), backend)
    shared = peer.exchange(ec.ECDH(), ours.public_key())
    print(*coordinates(peer.public_key()), shared.hex())
elif sys.argv[1] == "kdf":
    for z in sys.argv[2:]:
        secret = bytes.fromhex(z)
        print(PinProtocolV1().kdf(secret).hex(), PinProtocolV2().kdf(secret).hex())
elif sys.argv[1] == "cose":
    # fido2's CTAP canonical encoding of the decoded key, and the decoded map.
    from fido2 import cbor

    encoded = bytes.fromhex(sys.argv[2])
    key = cbor.decode(encoded)
    print(cbor.encode(key).hex())
    print(" ".join("%d=%s" % (k, v.hex() if isinstance(v, bytes) else v) for k, v in key.items()))
