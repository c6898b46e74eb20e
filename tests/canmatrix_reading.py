"""A CAN database as canmatrix reads it, as JSON on standard output: the
second opinion on the files cfxtool export-dbc writes."""

import json
import sys
import warnings

warnings.simplefilter("ignore")
import canmatrix.formats  # noqa: E402

db = canmatrix.formats.loadp(sys.argv[1])[""]
messages = []
for f in db.frames:
    messages.append({
        "id": float(f.arbitration_id.id),
        "extended": bool(f.arbitration_id.extended),
        "name": f.name,
        "size": float(f.size),
        "sender": ",".join(f.transmitters),
        "cycle": str(f.attributes.get("GenMsgCycleTime", "")),
        "signals": [{
            "name": s.name,
            "start": float(s.get_startbit(bit_numbering=1)),
            "size": float(s.size),
            "intel": bool(s.is_little_endian),
            "signed": bool(s.is_signed),
            "float": bool(s.is_float),
            "min": float(s.min),
            "max": float(s.max),
            "receivers": ",".join(s.receivers),
            "variable": str(s.attributes.get("OpcUaVariable", "")),
        } for s in f.signals],
    })
json.dump({"nodes": ",".join(e.name for e in db.ecus), "messages": messages}, sys.stdout)
