#!/usr/bin/env python3
"""A second, deliberately plain model of the LZSS stream coder.

It is kept apart from the C++ coder and follows the written rules of the format
step by step, without any speed tricks, so that the two can be compared bit for
bit. Standard library only.

Usage:
    lzss_model.py compress LEVEL < plain > stream
    lzss_model.py decompress [LIMIT] < stream > plain     (exit status 1 on failure)
    lzss_model.py batch DIR [-cases SUBDIR]
        DIR/cases.txt (or DIR/SUBDIR/cases.txt) holds lines "c NAME LEVEL" (compress DIR/NAME into
        DIR/NAME.LEVEL.py) and "d NAME LIMIT" (decode DIR/NAME into
        DIR/NAME.py, or write DIR/NAME.py.fail when the decode fails).
"""
import os
import sys

NONE = 0xFFFF

# level: (window index, good-enough match length)
LEVELS = {1: (1, 8), 2: (1, 16), 3: (1, 32), 4: (2, 64), 5: (2, 128),
          6: (2, 256), 7: (2, 64), 8: (2, 128), 9: (2, 256)}

# window index: (distance bits, window size, distance symbols, distance extra bits)
WINDOWS = [(8, 256, 16, 4), (12, 4096, 64, 6), (14, 16384, 64, 8)]

# length code: (first k of the code's range, extra bits); k = match length - 3
LENGTH_CODES = [(0, 0), (1, 0), (2, 0), (3, 0), (4, 0), (5, 1), (7, 1), (9, 2),
                (13, 2), (17, 3), (25, 3), (33, 4), (49, 4), (65, 5), (97, 5),
                (129, 7)]

LITERAL_LEAVES = 274
END_SYMBOL = 272


class Bad(Exception):
    """The stream is malformed."""


class End(Exception):
    """The input ended at an item boundary."""


# ---------------------------------------------------------------- Huffman tree

class Tree:
    def __init__(self, leaves):
        self.m = leaves
        n = 2 * leaves - 1
        self.n = n
        self.root = n - 1
        self.freq = [0] * n
        self.parent = [-1] * n
        self.is_leaf = [False] * n
        self.value = [0] * n      # symbol of a leaf, first child of an internal node
        self.where = [0] * leaves  # symbol -> leaf index
        for i in range(leaves):
            self.freq[i] = 1
            self.is_leaf[i] = True
            self.value[i] = i
            self.where[i] = i
        for j in range(leaves - 1):
            node = leaves + j
            self.value[node] = 2 * j
            self.freq[node] = self.freq[2 * j] + self.freq[2 * j + 1]
            self.parent[2 * j] = node
            self.parent[2 * j + 1] = node

    def _attach(self, index):
        """Point the symbol map or the children of the node at index back to it."""
        if self.is_leaf[index]:
            self.where[self.value[index]] = index
        else:
            self.parent[self.value[index]] = index
            self.parent[self.value[index] + 1] = index

    def code(self, symbol):
        bits = []
        i = self.where[symbol]
        while i != self.root:
            bits.append(i & 1)
            i = self.parent[i]
        bits.reverse()
        return bits

    def update(self, symbol):
        if self.freq[self.root] > 32767:
            self.rebuild()
        i = self.where[symbol]
        while i != self.root:
            self.freq[i] += 1
            k = self.freq[i]
            if k > self.freq[i + 1]:
                last = i + 1
                while self.freq[last + 1] < k:
                    last += 1
                # exchange the contents of node i and node last
                self.freq[i], self.freq[last] = self.freq[last], self.freq[i]
                self.is_leaf[i], self.is_leaf[last] = self.is_leaf[last], self.is_leaf[i]
                self.value[i], self.value[last] = self.value[last], self.value[i]
                self._attach(i)
                self._attach(last)
                i = last
            i = self.parent[i]
        self.freq[self.root] += 1

    def _move(self, src, dst):
        self.freq[dst] = self.freq[src]
        self.is_leaf[dst] = self.is_leaf[src]
        self.value[dst] = self.value[src]
        self._attach(dst)

    def rebuild(self):
        n, root = self.n, self.root
        for i in range(n):
            if self.is_leaf[i]:
                self.freq[i] = (self.freq[i] + 1) // 2
        paired = [False] * n
        empty = [not self.is_leaf[i] for i in range(n)]  # internal slots still to fill
        j = 0
        k = 0
        leaves_left = self.m
        while True:
            first = j
            while first < root and paired[first]:
                first += 1
            if first >= root:
                break
            a, b = first, first + 1
            assert not empty[a] and not empty[b], "pair holds an empty slot"
            paired[a] = paired[b] = True
            j = first + 2
            total = self.freq[a] + self.freq[b]
            while True:
                if self.is_leaf[k]:
                    leaves_left -= 1
                    k += 1
                elif paired[k]:
                    k += 1
                else:
                    break
            assert empty[k], "slot cursor on a live node"
            if k > 0 and self.freq[k - 1] > total:
                p = k
                while p > 0 and self.freq[p - 1] > total:
                    p -= 1
                assert p >= j
                for t in range(k - 1, p - 1, -1):
                    self._move(t, t + 1)
                    paired[t + 1] = paired[t]
                empty[k] = False
                place = p
                k = k + 1
            else:
                place = k
                search = k
                while leaves_left > 0:
                    q = search + 1
                    while q < root and not self.is_leaf[q]:
                        q += 1
                    if q >= root or self.freq[q] >= total:
                        break
                    assert empty[place]
                    self._move(q, place)
                    empty[place] = False
                    paired[place] = False
                    self.is_leaf[q] = False
                    empty[q] = True
                    leaves_left -= 1
                    place += 1
                    search = q
                assert empty[place]
                k = place + 1
            self.freq[place] = total
            self.is_leaf[place] = False
            empty[place] = False
            paired[place] = False
            self.value[place] = a
            self.parent[a] = place
            self.parent[b] = place
        self.parent[root] = -1
        self.check()

    def check(self):
        for i in range(self.n - 1):
            assert self.freq[i] <= self.freq[i + 1], "tree out of order"
        for i in range(self.n):
            if self.is_leaf[i]:
                assert self.where[self.value[i]] == i
            else:
                c = self.value[i]
                assert c % 2 == 0
                assert self.parent[c] == i and self.parent[c + 1] == i
                assert self.freq[i] == self.freq[c] + self.freq[c + 1]


# ---------------------------------------------------------------- matcher

def parse(data, window, good):
    """Greedy parse into ('lit', bytes) runs and ('match', length, distance)."""
    wsize = WINDOWS[window][1]
    n = len(data)
    size = min(n, 2 * wsize + 258)
    shift = 3 if size < 2000 else (4 if size < 24000 else 5)
    mask = 0xFFFF >> (16 - 3 * shift)
    head = [NONE] * (mask + 1)
    chain = [NONE] * size
    base = 0
    end = size
    tokens = []
    pending = bytearray()

    def hash_at(p):
        a = base + p
        h = ((data[a] << shift) ^ data[a + 1]) & mask
        return ((h << shift) ^ data[a + 2]) & mask

    def enter(p):
        h = hash_at(p)
        chain[p] = head[h]
        head[h] = p

    def flush_pending():
        if pending:
            tokens.append(('lit', bytes(pending)))
            pending.clear()

    pos = 0
    while base + pos < n:
        if pos >= 2 * wsize:
            amount = pos - wsize
            head = [x - amount if x != NONE and x >= amount else NONE for x in head]
            moved = [x - amount if x != NONE and x >= amount else NONE for x in chain[amount:]]
            chain = moved + [NONE] * (size - len(moved))
            base += amount
            pos -= amount
            end = min(size, n - base)
        best = 0
        best_dist = 0
        if end - pos > 2:
            most = min(end - pos, n - (base + pos))
            enough = min(good, most)
            cand = head[hash_at(pos)]
            while cand != NONE and pos - cand < wsize:
                length = 0
                while length < most and data[base + cand + length] == data[base + pos + length]:
                    length += 1
                if length > best:
                    best = length
                    best_dist = pos - cand
                    if length >= enough:
                        break
                cand = chain[cand]
        if best >= 3:
            flush_pending()
            done = 0
            while best - done > 258:
                tokens.append(('match', 258, best_dist))
                done += 258
            if best - done >= 3:
                tokens.append(('match', best - done, best_dist))
                done = best
            for p in range(pos, pos + done):
                if end - p > 2:
                    enter(p)
            pos += done
        else:
            if end - pos > 2:
                enter(pos)
            pending.append(data[base + pos])
            pos += 1
            if len(pending) > 257:
                flush_pending()
    flush_pending()
    return tokens


# ---------------------------------------------------------------- writers

class GroupWriter:
    def __init__(self, out):
        self.out = out
        self.flags = 0
        self.used = 0
        self.data = bytearray()

    def bit(self, b):
        # A group is complete as soon as its 32 flag bits are used; the data of the item
        # whose flag bit completed it goes into the next group.
        self.flags |= b << self.used
        self.used += 1
        if self.used == 32:
            self.flush()

    def byte(self, v):
        self.data.append(v)

    def flush(self):
        self.out += self.flags.to_bytes(4, 'little')
        self.out += self.data
        self.flags = 0
        self.used = 0
        self.data = bytearray()

    def finish(self):
        if self.used or self.data:
            self.flush()


def write_groups(out, tokens, window):
    g = GroupWriter(out)
    bits = WINDOWS[window][0]
    for t in tokens:
        if t[0] == 'lit':
            run = t[1]
            if window > 0 and len(run) >= 6:
                g.bit(0)
                g.bit(1)
                g.byte(len(run) - 3)
                for c in run:
                    g.byte(c)
            else:
                for c in run:
                    g.bit(0)
                    if window > 0:
                        g.bit(0)
                    g.byte(c)
        else:
            length, dist = t[1], t[2]
            lcode = length - 3
            g.bit(1)
            if window == 0:
                short = min(lcode, 7)
                g.bit(short & 1)
                g.bit((short >> 1) & 1)
                g.bit((short >> 2) & 1)
                if short == 7:
                    g.byte(lcode)
                g.byte(dist)
            else:
                ones = (1 << (16 - bits)) - 1
                short = min(lcode, ones)
                word = (short << bits) | dist
                g.byte(word & 0xFF)
                g.byte(word >> 8)
                if short == ones:
                    g.byte(lcode)
    g.finish()


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for i in range(count):
            self.bits.append((value >> i) & 1)

    def put_code(self, bits):
        self.bits.extend(bits)

    def bytes(self):
        while len(self.bits) % 16:
            self.bits.append(0)
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            v = 0
            for j in range(8):
                v |= self.bits[i + j] << j
            out.append(v)
        return out


def length_code(k):
    for code in range(15, -1, -1):
        if k >= LENGTH_CODES[code][0]:
            return code
    raise ValueError(k)


def write_huffman(out, tokens, window):
    _, _, dsyms, dextra = WINDOWS[window]
    lit = Tree(LITERAL_LEAVES)
    dist = Tree(dsyms)
    w = BitWriter()
    for t in tokens:
        if t[0] == 'lit':
            for c in t[1]:
                w.put_code(lit.code(c))
                lit.update(c)
        else:
            length, d = t[1], t[2]
            k = length - 3
            code = length_code(k)
            w.put_code(lit.code(256 + code))
            lit.update(256 + code)
            first, extra = LENGTH_CODES[code]
            w.put(k - first, extra)
            ds = d >> dextra
            w.put_code(dist.code(ds))
            dist.update(ds)
            w.put(d & ((1 << dextra) - 1), dextra)
    w.put_code(lit.code(END_SYMBOL))
    out += w.bytes()


def compress(data, level):
    level = min(level % (1 << 32), 9)
    n = len(data)
    if level > 0 and n > 6:
        window = LEVELS[level][0]
        if n < 256:
            window = 0
            if level >= 7:
                level = 6
        if window > 0 and n <= WINDOWS[window - 1][1]:
            window -= 1
        out = bytearray([window << 4 | level])
        tokens = parse(data, window, LEVELS[level][1])
        if level <= 6:
            write_groups(out, tokens, window)
        else:
            write_huffman(out, tokens, window)
        return bytes(out)
    return bytes([0]) + bytes(data)


# ---------------------------------------------------------------- decoder

class Output:
    def __init__(self, limit):
        self.data = bytearray()
        self.limit = limit

    def put(self, c):
        if self.limit is not None and len(self.data) + 1 > self.limit:
            raise Bad('beyond the declared length')
        self.data.append(c)

    def copy(self, dist, length):
        if dist == 0 or dist > len(self.data):
            raise Bad('distance')
        if self.limit is not None and len(self.data) + length > self.limit:
            raise Bad('beyond the declared length')
        start = len(self.data) - dist
        for i in range(length):
            self.data.append(self.data[start + i])


def decode_groups(stream, window, out):
    state = {'pos': 1, 'word': 0, 'left': 0}
    n = len(stream)

    def next_word(started):
        # Once the 32 bits of a word are used, the next group begins: its flag word comes
        # before anything else is read.
        if state['left'] == 0:
            if state['pos'] == n:
                raise Bad('cut') if started else End()
            if n - state['pos'] < 4:
                raise Bad('cut flag word')
            p = state['pos']
            state['word'] = int.from_bytes(stream[p:p + 4], 'little')
            state['pos'] = p + 4
            state['left'] = 32

    def bit(started):
        next_word(started)
        b = state['word'] & 1
        state['word'] >>= 1
        state['left'] -= 1
        return b

    def byte(started):
        next_word(started)
        if state['pos'] == n:
            raise Bad('cut') if started else End()
        c = stream[state['pos']]
        state['pos'] += 1
        return c

    bits = WINDOWS[window][0]
    try:
        while True:
            if window == 0:
                if bit(False) == 0:
                    out.put(byte(False))
                else:
                    lcode = bit(True) | (bit(True) << 1) | (bit(True) << 2)
                    if lcode == 7:
                        lcode = byte(True)
                    d = byte(True)
                    out.copy(d, lcode + 3)
            else:
                if bit(False):
                    word = byte(True) | (byte(True) << 8)
                    d = word & ((1 << bits) - 1)
                    lcode = word >> bits
                    if lcode == (1 << (16 - bits)) - 1:
                        lcode = byte(True)
                    out.copy(d, lcode + 3)
                elif bit(False):
                    count = byte(True) + 3
                    for _ in range(count):
                        out.put(byte(True))
                else:
                    out.put(byte(False))
    except End:
        return


def decode_huffman(stream, window, out):
    _, _, dsyms, dextra = WINDOWS[window]
    dbits = WINDOWS[window][0]
    state = {'bit': 8}
    total = len(stream) * 8

    def bit():
        b = state['bit']
        if b >= total:
            raise Bad('cut')
        state['bit'] = b + 1
        return (stream[b >> 3] >> (b & 7)) & 1

    def bits(count):
        v = 0
        for i in range(count):
            v |= bit() << i
        return v

    def symbol(tree):
        i = tree.root
        while not tree.is_leaf[i]:
            i = tree.value[i] + bit()
        return tree.value[i]

    lit = Tree(LITERAL_LEAVES)
    dist = Tree(dsyms)
    while True:
        s = symbol(lit)
        if s == END_SYMBOL:
            return
        if s == 273:
            raise Bad('symbol 273')
        lit.update(s)
        if s < 256:
            out.put(s)
            continue
        first, extra = LENGTH_CODES[s - 256]
        length = first + bits(extra) + 3
        ds = symbol(dist)
        dist.update(ds)
        d = ((ds << dextra) | bits(dextra)) & ((1 << dbits) - 1)
        out.copy(d, length)


def decompress(stream, limit=None):
    """The decoded bytes, or None when the stream is malformed."""
    if len(stream) == 0:
        return None
    header = stream[0]
    level = header & 15
    window = (header >> 4) & 3
    if window == 3:
        return None
    out = Output(limit)
    try:
        if level == 0:
            for c in stream[1:]:
                out.put(c)
        elif window == 0 or level <= 6:
            decode_groups(stream, window, out)
        else:
            decode_huffman(stream, window, out)
    except Bad:
        return None
    return bytes(out.data)


# ---------------------------------------------------------------- command line

def batch(folder, cases='cases.txt'):
    with open(os.path.join(folder, cases)) as f:
        lines = [l.split() for l in f if l.strip()]
    for kind, name, arg in lines:
        with open(os.path.join(folder, name), 'rb') as f:
            data = f.read()
        if kind == 'c':
            with open(os.path.join(folder, '%s.%s.py' % (name, arg)), 'wb') as f:
                f.write(compress(data, int(arg)))
        else:
            limit = int(arg)
            result = decompress(data, None if limit < 0 else limit)
            if result is None:
                open(os.path.join(folder, name + '.py.fail'), 'wb').close()
            else:
                with open(os.path.join(folder, name + '.py'), 'wb') as f:
                    f.write(result)


def main(argv):
    if len(argv) >= 2 and argv[1] == 'compress':
        sys.stdout.buffer.write(compress(sys.stdin.buffer.read(), int(argv[2])))
        return 0
    if len(argv) >= 2 and argv[1] == 'decompress':
        limit = int(argv[2]) if len(argv) > 2 else None
        result = decompress(sys.stdin.buffer.read(), limit)
        if result is None:
            return 1
        sys.stdout.buffer.write(result)
        return 0
    if len(argv) in (3, 5) and argv[1] == 'batch':
        batch(argv[2], os.path.join(argv[4], 'cases.txt') if len(argv) == 5 else 'cases.txt')
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
