# Puts every .ics file of a folder into a CalDAV calendar with python3-caldav
# (one save_event each) and prints the seconds the loop took.
import os
import sys
import time

import caldav

url, user, password, folder = sys.argv[1:5]
client = caldav.DAVClient(url, username=user, password=password)
calendar = client.calendar(url=url)
texts = [open(os.path.join(folder, n), encoding="utf-8").read() for n in sorted(os.listdir(folder))]
start = time.perf_counter()
for text in texts:
    calendar.save_event(text)
print("%.3f" % (time.perf_counter() - start))
