"""Zips files of the current folder the same way on every machine: each stamped with the given
day (the version's), no owner, no access or change times, the same mode.
   python3 make_zip.py OUT.zip YYYY-MM-DD FILE..."""
import os
import sys
import zipfile

out, day, *names = sys.argv[1:]
stamp = tuple(int(part) for part in day.split('-')) + (0, 0, 0)
with zipfile.ZipFile(out + '.tmp', 'w') as archive:
    for name in names:
        entry = zipfile.ZipInfo(name, stamp)
        entry.external_attr = 0o100644 << 16
        entry.create_system = 3  # Unix, so that the mode above counts
        with open(name, 'rb') as f:
            archive.writestr(entry, f.read(), zipfile.ZIP_DEFLATED, 9)
os.replace(out + '.tmp', out)
