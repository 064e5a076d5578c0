"""Checks the PE layout of Solvane.aex from outside Windows.

Usage: aex_layout_check.py MODULE DESCRIPTOR_BYTES

A 64-bit DLL without a link timestamp; one export, MainEntry at ordinal 1,
the name the descriptor gives as the entry point; imports from KERNEL32 and
the C runtime only; one resource, type PIPL, id 16000, language 1033,
holding the descriptor bytes the build wrote, in the property-list layout.
Prints what it found; exits non-zero with the reasons on any difference.
"""

import struct
import sys

import pefile

US_ENGLISH = 1033
# KERNEL32 and the C runtime, whichever of its forms the toolchain links.
ALLOWED_IMPORT = ("kernel32.dll", "msvcrt.dll", "ucrtbase.dll")
PROPERTY_KEYS = ["kind", "name", "catg", "8664", "ePVR", "eSVR", "eVER", "eINF",
                 "eGLO", "eGL2", "eMNA", "aeFL"]


def fourcc(raw):
    """A four-character code stored as a little-endian number."""
    return raw[::-1].decode("latin-1")


def properties(data):
    """(vendor, key, id, data) of each property after the 10-byte header."""
    leading, version, count = struct.unpack_from("<HII", data, 0)
    if (leading, version) != (1, 0):
        raise ValueError(f"header {leading}, {version}: expected 1, 0")
    found, at = [], 10
    for _ in range(count):
        vendor, key = fourcc(data[at:at + 4]), fourcc(data[at + 4:at + 8])
        prop_id, length = struct.unpack_from("<II", data, at + 8)
        found.append((vendor, key, prop_id, data[at + 16:at + 16 + length]))
        # A 16-bit number records length 2 but, like all data, takes four bytes.
        at += 16 + (length + 3) // 4 * 4
    if at != len(data):
        raise ValueError(f"{len(data) - at} bytes after the last property")
    return found


def check(module_path, bytes_path):
    faults, report = [], []
    pe = pefile.PE(module_path)

    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]:
        faults.append(f"machine {pe.FILE_HEADER.Machine:#x}, not x86-64")
    if not pe.is_dll():
        faults.append("not a DLL")
    if pe.FILE_HEADER.TimeDateStamp != 0:
        faults.append(f"link timestamp {pe.FILE_HEADER.TimeDateStamp:#x}")

    exports = []
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        exports = [(e.ordinal, e.name.decode() if e.name else None, e.forwarder)
                   for e in pe.DIRECTORY_ENTRY_EXPORT.symbols]
    report.append("exports: " + ", ".join(f"{name} @{ordinal}" for ordinal, name, _ in exports))
    if exports != [(1, "MainEntry", None)]:
        faults.append(f"exports {exports}: expected MainEntry alone at ordinal 1")

    imports = [i.dll.decode() for i in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    report.append("imports: " + ", ".join(imports))
    for dll in imports:
        if dll.lower() not in ALLOWED_IMPORT and not dll.lower().startswith("api-ms-win-crt-"):
            faults.append(f"imports {dll}")
    if "kernel32.dll" not in (dll.lower() for dll in imports):
        faults.append("does not import KERNEL32")
    if hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"):
        faults.append("has delay-loaded imports")

    resources = []
    types = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
    for rtype in types:
        type_name = str(rtype.name) if rtype.name is not None else rtype.id
        for name in rtype.directory.entries:
            for lang in name.directory.entries:
                entry = lang.data.struct
                resources.append((type_name, name.id, lang.id,
                                  pe.get_data(entry.OffsetToData, entry.Size)))
    report.append("resources: " + ", ".join(f"{t}/{i}/{l} ({len(d)} bytes)"
                                            for t, i, l, d in resources))
    if [(t, i, l) for t, i, l, _ in resources] != [("PIPL", 16000, US_ENGLISH)]:
        faults.append("expected one resource, PIPL 16000 in language 1033")
    else:
        data = resources[0][3]
        with open(bytes_path, "rb") as f:
            if data != f.read():
                faults.append(f"the resource differs from {bytes_path}")
        try:
            props = properties(data)
            if [key for _, key, _, _ in props] != PROPERTY_KEYS:
                faults.append(f"property keys {[key for _, key, _, _ in props]}")
            if any(vendor != "8BIM" or prop_id != 0 for vendor, _, prop_id, _ in props):
                faults.append("a property without vendor 8BIM and id 0")
            entry_point = dict((key, value) for _, key, _, value in props).get("8664", b"")
            if entry_point.rstrip(b"\0") != b"MainEntry":
                faults.append(f"entry point named {entry_point!r}")
        except (ValueError, struct.error) as error:
            faults.append(f"the resource is no property list: {error}")
    return report, faults


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    report, faults = check(sys.argv[1], sys.argv[2])
    print("\n".join(report))
    if faults:
        print("\n".join("FAULT: " + fault for fault in faults))
        sys.exit(1)
    print("Solvane.aex: layout as expected")


if __name__ == "__main__":
    main()
