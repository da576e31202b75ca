# SPDX-License-Identifier: MIT
"""A few X requests spoken directly over the server's socket: enough to read a window's geometry
and properties and to send the close request a window manager would send. No window manager
runs under Xvfb, and this xdotool has no command that sends WM_DELETE_WINDOW."""
import socket
import struct

from .children import DEADLINE, Failure, check


class XError(Exception):
    def __init__(self, code):
        super().__init__(f"X error {code}")
        self.code = code


class XConnection:
    def __init__(self, display_number, timeout=DEADLINE):
        # The abstract socket first, as the X library does on Linux; the file is the fallback.
        # Servers coming and going side by side can unlink another's file, never its abstract
        # name.
        path = f"/tmp/.X11-unix/X{display_number}"
        for address in ("\0" + path, path):
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.sock.settimeout(timeout)
            try:
                self.sock.connect(address)
                break
            except OSError:
                self.sock.close()
                if address == path:
                    raise
        self.sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))  # little-endian, no auth
        head = self._receive(8)
        body = self._receive(struct.unpack_from("<H", head, 6)[0] * 4)
        check(head[0] == 1, f"the X server refused the connection: {body[:head[1]]!r}")
        self.min_keycode, self.max_keycode = body[26], body[27]
        vendor_length, formats = struct.unpack_from("<H", body, 16)[0], body[21]
        self.root = struct.unpack_from("<I", body, 32 + vendor_length + (-vendor_length) % 4
                                       + 8 * formats)[0]
        self.sequence = 0

    def _receive(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            check(chunk, "the X server closed the connection")
            data += chunk
        return data

    def _send(self, request):
        self.sock.sendall(request)
        self.sequence = (self.sequence + 1) & 0xFFFF
        return self.sequence

    def _reply(self, sequence):
        while True:
            packet = self._receive(32)
            kind = packet[0] & 0x7F
            packet_sequence = struct.unpack_from("<H", packet, 2)[0]
            if kind == 0:
                if packet_sequence == sequence:
                    raise XError(packet[1])
                continue
            if kind == 1:
                extra = self._receive(struct.unpack_from("<I", packet, 4)[0] * 4)
                if packet_sequence == sequence:
                    return packet + extra
                continue
            # An event: none is selected, so none is expected; skip it.

    def request(self, data):
        return self._reply(self._send(data))

    def sync(self):
        """A round trip: everything sent before has been handled, and raised no error."""
        reply_to = self._send(struct.pack("<BxH", 43, 1))  # GetInputFocus
        # An error for an earlier request arrives before this reply.
        while True:
            packet = self._receive(32)
            packet_sequence = struct.unpack_from("<H", packet, 2)[0]
            if packet[0] == 0 and packet_sequence != reply_to:
                raise XError(packet[1])
            if packet[0] == 1:
                self._receive(struct.unpack_from("<I", packet, 4)[0] * 4)
                if packet_sequence == reply_to:
                    return

    def intern_atom(self, name):
        raw = name.encode()
        pad = (-len(raw)) % 4
        reply = self.request(struct.pack("<BBHHxx", 16, 0, 2 + (len(raw) + pad) // 4, len(raw))
                             + raw + b"\0" * pad)
        return struct.unpack_from("<I", reply, 8)[0]

    def get_property(self, window, name, units=1024):
        """(type atom, format, value bytes) of a window property, up to `units` 32-bit units of
        it; type 0 when it is unset."""
        reply = self.request(struct.pack("<BBHIIIII", 20, 0, 6, window, self.intern_atom(name),
                                         0, 0, units))
        fmt = reply[1]
        kind, _after, length = struct.unpack_from("<III", reply, 8)
        return kind, fmt, reply[32:32 + length * max(fmt // 8, 1)]

    def atoms(self, window, name):
        kind, fmt, value = self.get_property(window, name)
        if kind == 0 or fmt != 32:
            return []
        return list(struct.unpack(f"<{len(value) // 4}I", value))

    def geometry(self, window):
        """(width, height) of the window, or None when it does not exist."""
        try:
            reply = self.request(struct.pack("<BxHI", 14, 2, window))  # GetGeometry
        except XError:
            return None
        return struct.unpack_from("<HH", reply, 16)

    def destroy_window(self, window):
        """What another client can do to any window it knows the id of."""
        self._send(struct.pack("<BxHI", 4, 2, window))  # DestroyWindow
        self.sync()

    def position(self, window):
        """(x, y) of the window's top left corner on the screen."""
        reply = self.request(struct.pack("<BxHIIhh", 40, 4, window, self.root, 0, 0))
        return struct.unpack_from("<hh", reply, 12)  # TranslateCoordinates

    def set_cardinals(self, window, name, values):
        """Replaces a CARDINAL[] property of the window, as a window manager would."""
        data = struct.pack(f"<{len(values)}I", *values)
        self._send(struct.pack("<BBHIIIBxxxI", 18, 0, 6 + len(values), window,
                               self.intern_atom(name), 6, 32, len(values)) + data)
        self.sync()  # ChangeProperty, type CARDINAL (atom 6)

    def cardinals(self, window, name, units=1024):
        kind, fmt, value = self.get_property(window, name, units)
        if kind == 0 or fmt != 32:
            return []
        return list(struct.unpack(f"<{len(value) // 4}I", value))

    def send_delete_window(self, window):
        """The client message a window manager sends when the user closes a window."""
        protocols = self.intern_atom("WM_PROTOCOLS")
        delete = self.intern_atom("WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
        # No event mask: the event goes to the client that created the window.
        self._send(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)  # SendEvent
        self.sync()

    def keycode(self, keysym):
        """The first key code whose unshifted symbol is keysym."""
        count = self.max_keycode - self.min_keycode + 1
        reply = self.request(struct.pack("<BxHBBxx", 101, 2, self.min_keycode, count))
        per_code = reply[1]
        symbols = struct.unpack_from(f"<{count * per_code}I", reply, 32)
        for i in range(count):
            if symbols[i * per_code] == keysym:
                return self.min_keycode + i
        raise Failure(f"no key gives keysym {keysym:#x}")

    def keysym(self, keycode):
        """The unshifted symbol of a key code."""
        reply = self.request(struct.pack("<BxHBBxx", 101, 2, keycode, 1))
        return struct.unpack_from("<I", reply, 32)[0]

    def modifier_codes(self):
        """Every key code in the server's modifier map."""
        reply = self.request(struct.pack("<BxH", 119, 1))  # GetModifierMapping
        return sorted({code for code in reply[32:32 + 8 * reply[1]] if code})

    def fake_key(self, keycode, press):
        """A key press or release through the XTEST extension, as xdotool sends it."""
        name = b"XTEST"
        reply = self.request(struct.pack("<BxHHxx", 98, 2 + (len(name) + 3) // 4, len(name))
                             + name + b"\0" * ((-len(name)) % 4))  # QueryExtension
        check(reply[8], "the X server has no XTEST extension")
        self._send(struct.pack("<BBHBBxxII8xHH7xB", reply[9], 2, 9, 2 if press else 3, keycode,
                               0, 0, 0, 0, 0))  # FakeInput
        self.sync()

    def close(self):
        self.sock.close()
