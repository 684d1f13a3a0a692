# The keyword lists of the command language: the source of the texts of
# message group 6 (resources/messages/g06-keywords.txt), of the entry
# tables in src/language/keyword_data.cpp and .h and of the headers that name the
# codes (src/language/verbs.h, clause_codes.h, set_codes.h).
# Run: python3 tools/keywords/keywords.py [root]   (root: the repository, or
# the folder the generated files go to; by default the repository)
import sys, os, re
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from message_groups import group_size

SET = """ALTERNATE 1, ANSI 100, AUTOSAVE 66, BELL 2, BLINK 86, BLOCKSIZE 67, BORDER 61, BRSTATUS 91, BUCKET 255, BUFFERS 246, CARRY 3, CATALOG 4, CENTURY 5, CLEAR 6, CLOCK 62, COLOR 7, COMMAND 8, COMPATIBLE 65, CONFIRM 9, CONSOLE 10, CURRENCY 56, CURSOR 93, DATE 11, DEBUG 12, DECIMALS 13, DEFAULT 14, DELETED 15, DELIMITED 16, DELIMITERS 16, DESIGN 68, DEVELOPMENT 69, DEVICE 17, DISPLAY 79, DOHISTORY 18, ECHO 19, EDITWORK 235, EMS 245, EMS64 232, ENCRYPTION 20, ESCAPE 21, EXACT 22, EXCLUSIVE 23, F11F12 238, FIELDS 24, FILES 25, FILTER 26, FIXED 27, FOLDCONST 233, FORMAT 28, FULLPATH 81, FUNCTION 29, HEADINGS 30, HELP 31, HELPFILTER 99, HISTORY 32, HMEMORY 254, HOURS 57, INDEXES 33, INSTRUCT 63, INTENSITY 34, LABEL 242, LIBRARY 98, LOCK 73, LOGERRORS 87, MACKEY 92, MACROS 241, MARGIN 35, MARK 58, MAXMEM 253, MEMORY 36, MEMOS 36, MEMOWIDTH 36, MENUS 37, MESSAGES 38, MOUSE 83, MULTILOCKS 95, MVARSIZ 252, MVCOUNT 251, NEAR 70, NOTIFY 90, ODOMETER 39, OPTIMIZE 97, ORDER 40, OUTSHOW 239, OVERLAY 237, PATH 41, PAUSE 80, POINT 59, PRECISION 71, PRINTER 42, PROCEDURE 43, PROGWORK 234, PROMPT 44, REFRESH 72, RELATION 45, REPORT 243, REPROCESS 77, RESOURCE 84, SAFETY 46, SCOREBOARD 47, SEPARATOR 60, SHADOWS 82, SKIP 78, SORTWORK 236, SPACE 64, SQL 75, STATUS 48, STEP 49, STICKY 88, SYSMENUS 89, TABS 240, TALK 50, TEDIT 248, TEXTMERGE 96, TIME 51, TITLES 52, TMPFILES 244, TOPIC 85, TRAP 74, TYPEAHEAD 53, UDFPARMS 94, UNIQUE 54, VIEW 55, WINDOWS 76, WP 247"""
SET_CONFIG_ONLY = "BUCKET, BUFFERS, COMMAND, EDITWORK, EMS, EMS64, F11F12, FILES, FOLDCONST, HMEMORY, LABEL, MACROS, MAXMEM, MVARSIZ, MVCOUNT, OUTSHOW, OVERLAY, PROGWORK, PROMPT, REPORT, SORTWORK, TABS, TEDIT, TIME, TMPFILES, WP"

VERBS = """2 ?; 3 ??; 4 @; 5 ACCEPT; 6 APPEND; 7 ASSIST; 8 AVERAGE; 9 BROWSE; 10 CALL; 11 CANCEL; 12 CASE; 13 CHANGE; 14 CLEAR; 15 CLOSE; 16 CONTINUE; 17 COPY; 18 COUNT; 19 CREATE; 20 DELETE; 21 DECLARE, DIMENSION; 22 DIR, DIRECTORY; 23 DISPLAY; 24 DO; 25 EDIT; 26 EJECT; 27 ELSE; 28 ENDCASE; 29 ENDDO; 30 ENDIF; 31 ENDTEXT; 32 ERASE; 33 EXIT; 34 FIND; 35 GO, GOTO; 36 HELP; 37 IF; 38 INDEX; 39 INPUT; 40 INSERT; 41 JOIN; 42 LABEL; 43 LIST; 44 LOAD; 45 LOCATE; 46 LOOP; 47 MODIFY; 48 NOTE, *; 49 ON; 50 OTHERWISE; 51 PACK; 52 PARAMETERS; 53 PRIVATE; 54 PROCEDURE; 55 PUBLIC; 56 QUIT; 57 READ; 58 RECALL; 59 REINDEX; 60 RELEASE; 61 RENAME; 62 REPLACE; 63 REPORT; 64 RESTORE; 65 RESUME; 66 RETURN; 67 RUN, !; 68 SAVE; 69 SEEK; 70 SELECT; 71 SET; 72 SKIP; 73 SORT; 74 STORE; 75 SUM; 76 SUSPEND; 77 TEXT; 78 TOTAL; 79 TYPE; 80 UPDATE; 81 USE; 82 WAIT; 83 ZAP; 84 ; 86 EXPORT; 87 IMPORT; 88 RETRY; 89 LOGOUT; 90 UNLOCK; 91 FLUSH; 92 KEYBOARD; 93 MENU; 94 SCATTER; 95 GATHER; 96 SCROLL; 97 WENCODE; 98 WENDOC; 99 WENGEN; 100 WENGRAPH; 101 WENVIEW; 102 CENTRAL; 103 PKXARC; 115 DEFINE; 116 ACTIVATE; 117 DEACTIVATE; 118 PRINTJOB; 119 ENDPRINTJOB; 120 FUNCTION; 121 ???; 122 MOVE; 125 CALCULATE; 126 SCAN; 127 ENDSCAN; 128 SHOW; 129 PLAY; 130 GETEXPR; 131 COMPILE; 132 FOR; 133 ENDFOR, NEXT; 134 =; 135 HIDE; 136 FILER; 137 SIZE; 138 PUSH; 139 POP; 140 ZOOM; 141 \\; 142 \\\\; 143 BUILD; 144 EXTERNAL"""

CLAUSES = """" MONO" 1739, / 1238, /R 981, ACTIVATE 457, ADDITIVE 1, AFTER 45, AGAIN 713, ALIAS 2, ALL 3, ALTERNATE 969, AND 9, ANY 16604, APP 3530, ARRAY 4, ASCENDING 458, AT 5, AUTOMATIC 1225, AVG 1481, BAR 6, BEFORE 459, BETWEEN 16606, BLANK 8, BOTTOM 54, BOX 55, BROWSE 53, BY 56, CASE 1737, CDX 1247, CENTER 714, CGA 2761, CLEAR 12, CLOSE 715, CNT 970, COLOR 13, COMMAND 1993, COMPACT 460, COMPRESS 460, COUNT 970, CURSOR 16586, CYCLE 3019, DATABASES 2511, DB4 2505, DBF 49, DBMEMO3 1226, DEACTIVATE 3021, DEFAULT 14, DELIMITED 971, DELIMITERS 971, DESCENDING 1227, DIF 716, DISABLED 2764, DISTINCT 16587, DOUBLE 15, EDIT 52, EGA25 2761, EGA43 1482, ENABLED 739, ENCRYPT 3017, ENVIRONMENT 1738, ERROR 16, ESCAPE 1994, EXCEPT 4297, EXCLUSIVE 3273, EXE 3531, EXISTS 16605, EXTENDED 461, FIELDS 17, FILES 18, FILL 992, FLOAT 1228, FOOTER 2765, FOR 19, FORMAT 20, WENPLUS 1226, FREEZE 717, FROM 21, FUNCTION 973, FW2 1494, GET 462, GETS 463, GROUP 16588, GROW 718, HAVING 16589, HEADINGS 1484, HEIGHT 1229, HIGHLIGHT 1485, HISTORY 2250, IN 22, INDEXES 974, INFORMATION 1230, INTERSECT 16590, INTO 3529, KEY 23, LABEL 50, LAST 719, LEDIT 1756, LEFT 1740, LEVEL 2256, LIBRARY 3020, LIKE 24, LINE 1486, LOCK 25, LPARTITION 1752, MACROS 26, MARGIN 1237, MARK 1492, MASTER 3785, MAX 1483, MEMORY 27, MEMOS 27, MEMVAR 975, MENUS 28, MESSAGES 29, MIN 1996, MINIMIZE 3274, MINUS 16591, MOD 1745, MODULE 2506, MONO43 2252, MOUSE 2508, MOVERS 4042, MULTISELECT 994, NEXT 30, NOAPPEND 1742, NOCLEAR 1231, NOCLOSE 464, NOCONSOLE 57, NODEBUG 465, NODELETE 465, NOEDIT 466, NOEJECT 721, NOENVIRONMENT 1746, NOFLOAT 467, NOFOLLOW 468, NOGROW 469, NOINIT 470, NOLGRID 1497, NOLINK 3786, NOMARGIN 991, NOMENU 471, NOMODIFY 466, NOMOUSE 472, NONE 728, NOOPTIMIZE 48, NORGRID 1754, NORMAL 483, NOSAVE 474, NOSHADOW 730, NOSHOW 475, NOSPACE 476, NOT 10, NOUPDATE 1995, NOWAIT 58, NOZOOM 478, NPV 1997, NUMBER 2251, OBJECT 46, OF 720, OFF 31, ON 32, ONLY 2001, OPEN 734, OPTIMIZE 47, OR 11, ORDER 16592, OVERWRITE 722, PAD 4041, PAGE 2507, PANEL 733, PARTITION 738, PDOX 1500, PFS 1998, PICTURE 1487, PLAIN 59, POPUPS 723, PREFERENCE 990, PREVIEW 2766, PRINTER 33, PROCEDURE 2763, PRODUCTION 1247, PROGRAM 976, PROJECT 1490, PROMPT 34, QUERY 1232, RANDOM 1743, RANGE 724, READERROR 725, RECORD 35, REDIT 1248, REFERENCE 726, RELATIVE 1241, REPLACE 1488, REPORT 51, REST 36, RIGHT 2253, RPD 1493, RUNTIME 2254, SAME 732, SAMPLE 731, SAVE 37, SAY 977, SCHEME 729, SCREEN 38, SCROLL 1499, SDF 1999, SELECTION 989, SET 727, SHADOWS 1244, SHOW 1495, SINGLE 479, SIZE 480, SKIP 982, SOME 16604, STATUS 1240, STD 2510, STEP 980, STRUCTURE 985, STYLE 1245, SUM 2255, SUMMARY 987, SYLK 1744, SYSTEM 481, TAB 1233, TABLE 49, TAG 983, TIMEOUT 1243, TITLES 39, TO 40, TOP 41, TYPEAHEAD 737, UNION 16593, UNIQUE 736, USERS 986, VALID 42, VALUE 16594, VAR 2000, VGA25 2761, VGA50 2509, VIEW 1489, WHEN 735, WHERE 16595, WHILE 43, WIDTH 993, WINDOWS 44, WITH 1502, WK1 1234, WK3 1242, WKS 1491, WORKAREA 16586, WR1 1239, WRK 1496, XLS 1236, ZOOM 482"""

GROUP = 6
GROUP_SIZE = group_size(GROUP)

# Verb codes that no keyword names: the compiler gives them to lines of a
# form of their own.
VERBS_WITHOUT_KEYWORD = [
    (1, "MACRO_LINE", "a line holding & macro substitution, compiled when it runs"),
    (85, "RETURN_IMPLICIT", "the return that ends the code of every procedure"),
]

# What a verb's code stands for besides its keyword.
VERB_NOTES = {"BACKSLASH": "also the lines between TEXT and ENDTEXT"}

# Names for the verbs and clause keywords spelled with symbols. A symbol that is another
# spelling of a named verb (* for NOTE, ! for RUN) gets no name of its own.
SYMBOL_NAMES = {"?": "QUESTION", "??": "DOUBLE_QUESTION", "???": "TRIPLE_QUESTION",
                "@": "AT", "=": "EQUALS", "\\": "BACKSLASH", "\\\\": "DOUBLE_BACKSLASH",
                "": "ASSIGN", "*": None, "!": None, "/": "SLASH", "/R": "SLASH_R"}

def parse_set():
    cfg = set(x.strip() for x in SET_CONFIG_ONLY.split(","))
    out = []
    for item in SET.split(","):
        name, code = item.split()
        out.append((name, int(code), 0 if name in cfg else 0x200))
    return out

def parse_verbs():
    out = []
    for item in VERBS.split("; "):
        code, _, names = item.partition(" ")
        for n in names.split(", "):
            out.append((n.strip(), int(code)))
    return out

def parse_clauses():
    out = []
    rest = CLAUSES
    items = []
    # the first entry is a quoted text with a leading blank
    assert rest.startswith('" MONO" ')
    items.append((" MONO", int(rest[8:].split(",")[0])))
    rest = rest[rest.index(",") + 1:]
    for item in rest.split(","):
        name, code = item.split()
        items.append((name, int(code)))
    for name, code in items:
        out.append((name, code, 0 if name in ("AND", "OR", "NOT") else 0x400))
    return out

def identifier(text):
    """The constant's name for a keyword text."""
    if text in SYMBOL_NAMES:
        return SYMBOL_NAMES[text]
    name = text.strip()
    assert re.fullmatch(r"[A-Z][A-Z0-9]*", name), text
    return name


def code_header(title, namespace, ctype, rows, prologue=()):
    """rows: (name, code, comment). Each name once, in code order."""
    out = title + ["#pragma once", "#include <cstdint>", "",
                   "namespace tarnic::%s {" % namespace, ""] + list(prologue)
    seen = set()
    for name, code, comment in sorted(rows, key=lambda r: (r[1], r[0])):
        assert name not in seen, name
        seen.add(name)
        line = "constexpr %s %s = %d;" % (ctype, name, code)
        out.append(line + ("  // " + comment if comment else ""))
    out += ["", "}  // namespace tarnic::%s" % namespace, ""]
    return "\n".join(out)


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


def write_headers(root, sets, verbs, clauses):
    rows = [(n, c, d) for c, n, d in VERBS_WITHOUT_KEYWORD]
    by_code = {}
    for n, c in verbs:
        by_code.setdefault(c, []).append(n)
    for n, c in verbs:
        name = identifier(n)
        if name is None:
            continue
        others = [o for o in by_code[c] if o != n]
        comment = "" if name == n else '"%s"' % n if n else "target = value"
        if others:
            comment = (comment + " " if comment else "") + "(also %s)" % ", ".join(others)
        if name in VERB_NOTES:
            comment = (comment + "; " if comment else "") + VERB_NOTES[name]
        rows.append((name, c, comment))
    write(root, "src/language/verbs.h", code_header(
        ["// The verb codes: the first byte of a compiled line, which names its",
         "// command and picks its template and handler. A file format (object",
         "// files hold compiled lines). Generated by tools/keywords/keywords.py",
         "// from the verb table that also gives the verbs' texts in group 6."],
        "verb", "uint8_t", rows))
    rows = [(identifier(n), c, '"%s"' % n if n != n.strip() else "") for n, c, _ in clauses]
    write(root, "src/language/clause_codes.h", code_header(
        ["// The clause keyword codes: what the scanner gives for a clause keyword.",
         "// A keyword clause of a compiled line begins with its code's low byte.",
         "// Generated by tools/keywords/keywords.py from the clause keyword table",
         "// that also gives the keywords' texts in group 6."],
        "clause", "uint16_t", rows,
        ["// The byte that a keyword clause of a compiled line begins with.",
         "constexpr uint8_t byte_of(uint16_t code) { return static_cast<uint8_t>(code & 0xFF); }", ""]))
    rows = [(identifier(n), c, "") for n, c, _ in sets]
    write(root, "src/language/set_codes.h", code_header(
        ["// The SET keyword codes: the byte of a compiled SET line that names the",
         "// setting (a file format). Generated by tools/keywords/keywords.py from",
         "// the SET keyword table that also gives the keywords' texts in group 6."],
        "set_keyword", "uint8_t", rows))


def main(root):
    sets, verbs, clauses = parse_set(), parse_verbs(), parse_clauses()
    texts, index = [], {}
    def intern(t):
        if t not in index:
            index[t] = len(texts)
            texts.append(t)
        return index[t]
    set_idx = [intern(n) for n, _, _ in sets]
    verb_idx = [intern(n) for n, _ in verbs]
    clause_idx = [intern(n) for n, _, _ in clauses]
    assert len(texts) <= GROUP_SIZE, len(texts)
    used = len(texts)
    for folder in ("resources/messages", "src/language"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    with open(os.path.join(root, "resources/messages/g06-keywords.txt"), "w") as f:
        f.write("# Group 6: command, clause and SET keywords.\n")
        f.write("# 0-124 the SET keywords; then the verb texts and the clause keywords\n")
        f.write("# not already present (a text shared by two tables is stored once);\n")
        f.write("# the rest of the group's %d strings are empty.\n" % GROUP_SIZE)
        f.write("# Generated by tools/keywords/keywords.py.\n")
        for i in range(GROUP_SIZE):
            t = texts[i] if i < used else ""
            f.write('%d "%s"\n' % (i, t.replace("\\", "\\\\").replace('"', '\\"')))
    with open(os.path.join(root, "src/language/keyword_data.cpp"), "w") as f:
        f.write("// Entries of the keyword tables: the index of each entry's text in\n")
        f.write("// message group 6, its code and its flags. Generated by\n")
        f.write("// tools/keywords/keywords.py together with the texts of group 6.\n")
        f.write('#include "language/keyword_data.h"\n\nnamespace tarnic {\n\n')
        f.write("const KeywordSource kSetKeywordEntries[kSetKeywordCount] = {\n")
        for (n, c, fl), i in zip(sets, set_idx):
            f.write("    {%d, %d, 0x%X},  // %s\n" % (i, c, fl, n))
        f.write("};\n\nconst KeywordSource kVerbEntries[kVerbCount] = {\n")
        for (n, c), i in zip(verbs, verb_idx):
            f.write("    {%d, %d, 0},  // %s\n" % (i, c, ("\"%s\"" % n) if n else "(assignment)"))
        f.write("};\n\nconst KeywordSource kClauseKeywordEntries[kClauseKeywordCount] = {\n")
        for (n, c, fl), i in zip(clauses, clause_idx):
            f.write("    {%d, %d, 0x%X},  // %s\n" % (i, c, fl, n))
        f.write("};\n\n}  // namespace tarnic\n")
    write(root, "src/language/keyword_data.h", "\n".join([
        "// The static entries of the keyword tables (texts in message group 6).",
        "// Generated by tools/keywords/keywords.py.",
        "#pragma once", "#include <cstdint>", "", "namespace tarnic {", "",
        "struct KeywordSource {",
        "    uint16_t text_index;  // index of the text in message group 6",
        "    uint32_t code;", "    uint32_t flags;", "};", "",
        "constexpr unsigned kKeywordGroup = %d;" % GROUP,
        "constexpr unsigned kKeywordGroupSize = %d;" % GROUP_SIZE,
        "constexpr unsigned kSetKeywordCount = %d;" % len(sets),
        "constexpr unsigned kVerbCount = %d;" % len(verbs),
        "constexpr unsigned kClauseKeywordCount = %d;" % len(clauses), "",
        "extern const KeywordSource kSetKeywordEntries[kSetKeywordCount];",
        "extern const KeywordSource kVerbEntries[kVerbCount];",
        "extern const KeywordSource kClauseKeywordEntries[kClauseKeywordCount];", "",
        "}  // namespace tarnic", ""]))
    write_headers(root, sets, verbs, clauses)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
