#!/usr/bin/env python3
"""Writes cross-check vectors for three sector codes, each computed here by
plain polynomial arithmetic, independently of the module's code cores:

  rs10_shm520.txt   Reed-Solomon over GF(2^10) (x^10+x^3+1), roots a^0..a^5, on
                    the 4-byte-group-reversed 520 bytes, each byte reversed into
                    a 10-bit symbol; parity as four zero bits then the symbols
                    from the highest degree down, each from bit 0 to bit 9,
                    packed most significant bit first into 8 bytes.
  bch_gf13_t4_sector_ff9.txt
                    binary BCH, g = 0x14523043AB86AB: the sector, nine 0xFF and
                    four zero bits, most significant bit first; parity as four
                    zero bits then the 52 parity bits, into 7 bytes.
  bch_gf13_t8_reversed512.txt
                    the 13-byte code of a 512-byte buffer that holds a sector in
                    reversed byte order: computed both as the 4096-step shift of
                    the whole buffer with the 13-byte XOR constant and as
                    M(x) x^104 mod g(x) on the sector's bytes, least significant
                    bit first (the two must agree).

Run from the repository root: python3 tests/data/generate/reserved_area_codes.py
"""
import random

OUT = "tests/data/"


def gf_mul(a, b, m=10, poly=0x409):
    p = 0
    while b:
        if b & 1:
            p ^= a
        b >>= 1
        a <<= 1
        if a >> m:
            a ^= poly
    return p


def poly_mul(p, q):  # lists, highest degree first
    r = [0] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        for j, b in enumerate(q):
            r[i + j] ^= gf_mul(a, b)
    return r


def rs_remainder(msg, roots):
    g = [1]
    for e in roots:
        root = 1
        for _ in range(e):
            root = gf_mul(root, 2)
        g = poly_mul(g, [1, root])
    n = len(g) - 1
    work = list(msg) + [0] * n
    for i in range(len(msg)):
        c = work[i]
        if c:
            for j in range(1, n + 1):
                work[i + j] ^= gf_mul(g[j], c)
    return work[-n:]  # highest degree first


def shm520_parity(data520):
    rev = bytearray(520)
    for i in range(130):
        for j in range(4):
            rev[4 * i + j] = data520[4 * i + 3 - j]
    symbols = []
    for b in rev:
        s = 0
        for k in range(8):
            if b >> k & 1:
                s |= 1 << (9 - k)
        symbols.append(s)
    rem = rs_remainder(symbols, range(6))
    bits = [0, 0, 0, 0]
    for s in rem:
        bits += [(s >> k) & 1 for k in range(10)]
    out = bytearray(8)
    for i, bit in enumerate(bits):
        if bit:
            out[i // 8] |= 0x80 >> (i % 8)
    return bytes(out)


def gf2_mod(value, g):
    dg = g.bit_length() - 1
    while value.bit_length() - 1 >= dg:
        value ^= g << (value.bit_length() - 1 - dg)
    return value


G52 = 0x14523043AB86AB


def bch193_parity(sector):
    msg = int.from_bytes(bytes(sector) + b"\xff" * 9, "big") << 4
    rem = gf2_mod(msg << 52, G52)
    return rem.to_bytes(7, "big")


G104 = (1 << 104) | int.from_bytes(bytes.fromhex("15F914E07B0C138741C5C4FB23"), "big")
XOR13 = bytes.fromhex("C4DF23A382E1C830DE07289FA8")


def bch253_shift(buf):
    r = bytearray(buf)
    v = int.from_bytes(r, "big")  # bit 4095 of v is bit 7 of r[0]
    const = int.from_bytes(XOR13, "big")
    for _ in range(4096):
        out = v & 1
        v >>= 1
        if out:
            v ^= const
    r = v.to_bytes(512, "big")
    return bytes(r[511 - k] for k in range(13))


def bch253_division(buf):
    sector = bytes(reversed(buf))
    msg = 0
    for b in sector:
        for k in range(8):
            msg = (msg << 1) | (b >> k & 1)
    rem = gf2_mod(msg << 104, G104)
    out = bytearray(13)
    for b in range(13):
        v = 0
        for bit in range(8):  # bit 7 holds x^(96-8b), bit 0 x^(103-8b)
            if rem >> (96 - 8 * b + (7 - bit)) & 1:
                v |= 1 << bit
        out[b] = v
    return bytes(out)


def main():
    rng = random.Random(2025)
    cases = [bytes(rng.randrange(256) for _ in range(520)) for _ in range(4)]
    one = bytearray(520)
    one[0] = 1
    assert shm520_parity(one).hex() == "0ad081d5d0989e4d"
    with open(OUT + "rs10_shm520.txt", "w") as f:
        f.write("# Reed-Solomon over GF(2^10) (x^10+x^3+1), roots a^0..a^5, computed by polynomial long division:\n"
                "# the 520 bytes with every 4-byte group reversed, each byte reversed into a 10-bit symbol (bits 0,1\n"
                "# zero), first symbol highest degree; parity: four zero bits, then the six parity symbols from the\n"
                "# highest degree down, each from bit 0 to bit 9, packed most significant bit first\n"
                "# columns: data (1040 hex digits, before the group reversal)  parity (16 hex digits)\n")
        for c in cases:
            f.write(c.hex() + " " + shm520_parity(c).hex() + "\n")

    assert bch193_parity(bytes(512)).hex() == "092f23d917cef6"
    with open(OUT + "bch_gf13_t4_sector_ff9.txt", "w") as f:
        f.write("# binary BCH, g(x) = 0x14523043AB86AB (bit k = coefficient of x^k), by plain GF(2) long division:\n"
                "# message = the 512 bytes, nine 0xFF bytes and four zero bits, most significant bit first;\n"
                "# output = four zero bits and the 52 parity bits, most significant first, in 7 bytes\n"
                "# columns: sector (1024 hex digits)  parity (14 hex digits)\n")
        for _ in range(4):
            s = bytes(rng.randrange(256) for _ in range(512))
            f.write(s.hex() + " " + bch193_parity(s).hex() + "\n")

    ff = b"\xff" * 512
    assert bch253_shift(ff).hex() == "08758b6f4836a6bc166158db52"
    with open(OUT + "bch_gf13_t8_reversed512.txt", "w") as f:
        f.write("# 13-byte code of a 512-byte buffer r holding a sector in reversed byte order: 4096 times shift the\n"
                "# string r[0] bit 7 .. r[511] bit 0 one place towards the end, XORing C4 DF 23 A3 82 E1 C8 30 DE 07 28\n"
                "# 9F A8 into r[499..511] when a 1 leaves; out[k] = r[511-k]; checked against plain division of the\n"
                "# sector's bits (bytes in order, each least significant bit first) x^104 by the t=8 BCH generator\n"
                "# columns: buffer (1024 hex digits, as handed to the code)  code (26 hex digits)\n")
        for _ in range(4):
            b = bytes(rng.randrange(256) for _ in range(512))
            code = bch253_shift(b)
            assert code == bch253_division(b)
            f.write(b.hex() + " " + code.hex() + "\n")


if __name__ == "__main__":
    main()
