import unittest

from tocd_server import flap
from tocd_server.control import take_word
from tocd_server.toctext import decode_escapes, normalize, parse_args, roast, unroast


class RoastingTest(unittest.TestCase):
    def test_the_protocol_documents_example(self):
        self.assertEqual(roast(b"password"), "0x2408105c23001130")

    def test_unroast_takes_either_case_and_every_length(self):
        for password in (b"", b"p", b"secret", b"password", b"a much longer password \xe9"):
            with self.subTest(password=password):
                self.assertEqual(unroast(roast(password)), password)
                self.assertEqual(unroast(roast(password).upper().replace("0X", "0x")), password)
        self.assertEqual(unroast("0X2408105C23001130"), b"password")

    def test_what_is_not_roasted(self):
        for text in ("", "secret", "0x1", "0xzz", "2408", "0x24 08", "0x+1"):
            with self.subTest(text=text):
                self.assertIsNone(unroast(text))


class ArgumentTest(unittest.TestCase):
    CASES = [
        ("toc_init_done", ["toc_init_done"], []),
        ("toc_add_buddy  bob   alice ", ["toc_add_buddy", "bob", "alice"], []),
        ('toc_send_im bob "hello there"', ["toc_send_im", "bob", "hello there"], []),
        ('toc_send_im bob "a \\"b\\" \\$1 \\[x\\] \\(y\\) \\{z\\} \\\\"',
         ["toc_send_im", "bob", 'a "b" $1 [x] (y) {z} \\'], []),
        ('toc_send_im bob "x" "auto"', ["toc_send_im", "bob", "x", "auto"], []),
        ('toc_set_away ""', ["toc_set_away", ""], []),
        ('a "b c"d e', ["a", "b cd", "e"], []),
        ('a "colons: kept\ttabs\xe9"', ["a", "colons: kept\ttabs\xe9"], []),
        ('a "open', ["a", "open"], ["unterminated quote"]),
        ('a "$5"', ["a", "$5"], ["unescaped '$'"]),
        ("a b\\", ["a", "b\\"], ["trailing backslash"]),
        ("", [], []),
    ]

    def test_cases(self):
        for text, words, problems in self.CASES:
            with self.subTest(text=text):
                self.assertEqual(parse_args(text), (words, problems))

    def test_screen_names_compare_without_case_and_spaces(self):
        self.assertEqual(normalize("Carol Ann"), "carolann")
        self.assertEqual(normalize(" BoB "), "bob")


class FramingTest(unittest.TestCase):
    def test_frame_layout(self):
        self.assertEqual(flap.build_frame(2, 0x1234, b"abc"), b"*\x02\x12\x34\x00\x03abc")
        self.assertEqual(flap.build_frame(5, 0x10000, b""), b"*\x05\x00\x00\x00\x00")

    def test_client_signon_data(self):
        self.assertEqual(flap.parse_client_signon(b"\0\0\0\1\0\1\0\3bob"), (1, 1, b"bob"))
        for bad in (b"", b"\0\0\0\1\0\1\0", b"\0\0\0\1\0\1\0\4bob", b"\0\0\0\1\0\1\0\2bob"):
            with self.subTest(data=bad):
                self.assertIsNone(flap.parse_client_signon(bad))

    def test_visible(self):
        self.assertEqual(flap.visible(b"a\0\r\n\\\xe9~"), "a\\x00\\x0d\\x0a\\\\\\xe9~")


class ControlTextTest(unittest.TestCase):
    def test_escapes(self):
        self.assertEqual(decode_escapes(r"a\nb\r\t\0\\\x41\x4"), "a\nb\r\t\0\\A\\x4")

    def test_words(self):
        self.assertEqual(take_word("alice rest of it"), ("alice", "rest of it"))
        self.assertEqual(take_word('"Carol Ann" text'), ("Carol Ann", "text"))
        self.assertEqual(take_word("alice"), ("alice", ""))
        self.assertEqual(take_word("alice  two spaces"), ("alice", " two spaces"))


if __name__ == "__main__":
    unittest.main()
