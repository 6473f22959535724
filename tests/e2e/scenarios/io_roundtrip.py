# Writes io_roundtrip.txt: missing first values, dates, and doubles whose
# shortest exact text (Python's repr) needs 17 significant digits. The
# saved copy must hold these texts again, byte for byte.
rows = [["", repr(0.1 + 0.2), "", "", "7"],
        ["1.5", repr(1 / 3), "01/01/1960", "abc", "8"],
        ["-2", repr(123456789.12345679), "02/29/2000", "de", "9"]]
open("io_roundtrip.txt", "w", newline="").write("".join("\t".join(r) + "\r\n" for r in rows))
