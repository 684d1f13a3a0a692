"""The string count of each message group, as resources/messages/groups.txt
gives it: the generators size their groups by it."""
import os
import re

REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def group_size(group):
    with open(os.path.join(REPO, "resources/messages/groups.txt")) as f:
        for line in f:
            m = re.match(r"group (\d+) count (\d+)\s*$", line)
            if m and int(m.group(1)) == group:
                return int(m.group(2))
    raise KeyError("message group %d is not in groups.txt" % group)
