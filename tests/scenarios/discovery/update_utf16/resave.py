# The report as editors save it again in UTF-16, the declaration unchanged
# ("utf-8"): Windows PowerShell 5.1's Out-File (a byte order mark,
# little-endian, CR LF line ends), and big-endian with a mark.
import sys

text = open(sys.argv[1], encoding="utf-8-sig", newline="").read()
crlf = text.replace("\r\n", "\n").replace("\n", "\r\n")
open("report_utf16le.xml", "wb").write(b"\xff\xfe" + crlf.encode("utf-16-le"))
open("report_utf16be.xml", "wb").write(b"\xfe\xff" + text.encode("utf-16-be"))
