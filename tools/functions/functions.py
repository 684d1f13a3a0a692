#!/usr/bin/env python3
"""Generates the function table: the texts of message group 7
(resources/messages/g07-functions.txt), the static table entries
(src/expr/function_data.cpp) and the names of the function codes
(src/expr/function_codes.h).

Run: python3 tools/functions/functions.py [root]   (root: the repository,
or the folder the generated files go to; by default the repository)
"""
import os
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from message_groups import group_size

# Operators and punctuation: text, code. The order is that of group 7;
# the dotted words must stay at indices 12 to 18 (the scanner reads them
# there).
OPERATORS = [
    ("!", 10), ("!=", 15), ("#", 15), ("$", 1), ("(", 2), (")", 3),
    ("*", 4), ("**", 5), ("+", 6), (",", 7), ("-", 8), ("->", 244),
    (".AND.", 9), (".F.", 47), (".N.", 47), (".NOT.", 10), (".OR.", 11),
    (".T.", 101), (".Y.", 101),
    (".", 244), ("/", 12), (":", 174), (";", 23), ("<", 13), ("<=", 14),
    ("<>", 15), ("=", 16), ("==", 20), (">", 17), (">=", 18), ("@", 24),
    ("[", 21), ("]", 22), ("^", 5),
]

# Functions: name code count. "n" exactly n, "n+" at least n; MAXIMA gives
# the largest count that a "n+" function takes.
FUNCTIONS = """
ABS 25 1, ACCESS 26 0, ACOPY 269 2+, ACOS 123 1, ADEL 271 2+, ADIR 277 1+,
AELEMENT 274 2+, AFIELDS 276 1, AINS 270 2+, ALEN 228 1+, ALIAS 27 0+,
ALLTRIM 175 1, ASC 28 1, ASCAN 273 2+, ASIN 124 1, ASORT 272 1+,
ASUBSCRIPT 275 3, AT 29 2+, ATAN 125 1, ATC 205 2+, ATCLINE 206 2,
ATLINE 176 2, ATN2 126 2, BAR 112 0, BETWEEN 192 3, BOF 30 0+, CALL 127 2,
CAPSLOCK 216 0+, CDOW 31 1, CDX 142 1+, CEILING 128 1, CHANGE 129 0,
CHR 32 1, CHRSAW 193 0+, CHRTRAN 177 3, CMONTH 33 1, CNTBAR 261 1+,
CNTPAD 260 1+, COL 34 0, COMPLETED 130 0, COS 131 1, CTOD 35 1,
CURDIR 207 0+, DATE 36 0, DAY 37 1, DBF 38 0+, DELETED 39 0+,
DIFFERENCE 40 2, DISKSPACE 41 0, DMY 110 1, DOW 42 1, DTOC 43 1+,
DTOR 160 1, DTOS 161 1, EMPTY 181 1, EOF 44 0+, ERROR 45 0,
EVALUATE 229 1, EXP 46 1, FCHSIZE 226 2, FCLOSE 165 1, FCOUNT 48 0+,
FCREATE 169 1+, FEOF 182 1, FERROR 168 0, FFLUSH 172 1, FGETS 171 1+,
FIELDS 49 0+, FILES 50 1, FILTER 178 0+, FIXED 132 1, FKLABEL 51 1,
FKMAX 52 0, FLOAT 133 1, FLOCK 53 0+, FLOOR 134 1, FOPEN 164 1+,
FOUND 54 0+, FPUTS 173 2+, FREAD 166 2, FSEEK 170 2+, FSIZE 200 1,
FULLPATH 208 1+, FV 135 3, FWRITE 167 2+, GETBAR 263 2+, GETENV 55 1,
GETFILE 214 0+, GETPAD 262 2+, GOMONTH 217 2, HEADER 183 0+, IIF 56 3,
INKEY 57 0+, INLIST 194 2+, INSMODE 187 0+, INT 58 1, ISALPHA 59 1,
ISCOLOR 60 0, ISDIGIT 195 1, ISLOWER 61 1, ISMARKED 136 0+, ISUPPER 62 1,
KEY 113 1+, LASTKEY 137 0, LEFT 63 2, LEN 64 1, LIKE 138 2,
LINENO 114 0+, LKSYS 139 1, LOCK 65 0+, LOG 66 1, LOG10 140 1,
LOOKUP 141 3, LOWER 67 1, LTRIM 68 1, LUPDATE 69 0+, MAX 71 2+,
MCOL 220 0+, MDOWN 221 0, MDX 142 1+, MDY 111 1, MEMLINES 143 1,
MEMORY 115 0+, MENU 116 0, MESSAGES 72 0+, MIN 73 2+, MLINE 144 2,
MOD 74 2, MONTH 75 1, MRKBAR 259 2+, MRKPAD 258 2+, MROW 222 0+,
MWINDOW 264 0+, NDX 76 1+, NETWORK 117 0, NUMLOCK 218 0+, OBJNUM 265 1+,
OCCURS 196 2, ORDER 145 0+, OS 77 0, PACK 184 1, PAD 118 0, PADC 197 2+,
PADL 198 2+, PADR 199 2+, PARAMETERS 219 0, PAYMENT 146 3, PCOL 78 0,
PI 147 0, POPUPS 119 0, PRINTSTATUS 148 0, PRMBAR 257 2+, PRMPAD 256 2+,
PROGRAM 120 0+, PROMPT 149 0, PROPER 209 1, PROW 79 0, PUTFILE 215 0+,
PV 121 3, RAND 150 0+, RAT 185 2+, RATLINE 186 2, RDLEVEL 268 0+,
READKEY 80 0, RECCOUNT 81 0+, RECNO 82 0+, RECSIZE 83 0+,
RELATION 179 1+, REPLICATE 84 2, RIGHT 85 2, RLOCK 86 0+,
ROLLBACK 152 0, ROUND 87 2, ROW 88 0, RTOD 153 1, RTRIM 89 1,
SCHEME 163 1+, SCOLS 202 0, SECONDS 188 0, SEEK 154 1+, SELECT 90 0,
SET 122 1+, SIGN 155 1, SIN 156 1, SOUNDEX 91 1, SPACE 92 1, SQRT 93 1,
SROWS 201 0, STR 94 1+, STRTRAN 189 2+, STUFF 95 4, SUBSTR 96 2+,
SYS 97 1+, TAG 157 1+, TAN 158 1, TARGET 180 1+, TIME 98 0+,
TRANSFORM 99 2, TRIM 100 1, TYPEAHEAD 102 1, UNPACK 190 1,
UPDATED 104 0, UPPER 106 1, USED 191 0+, USER 159 0, VAL 107 1,
VARREAD 151 0, VERSION 108 0+, WCHILD 267 0+, WCOLS 203 0+,
WEXIST 210 1, WLCOL 223 0+, WLROW 224 0+, WONTOP 211 0+, WOUTPUT 212 0+,
WPARENT 266 0+, WROWS 204 0+, WVISIBLE 213 0+, YEAR 109 1
"""

MAXIMA = {
    "ACOPY": 5, "ADEL": 3, "ADIR": 3, "AELEMENT": 3, "AINS": 3, "ALEN": 2,
    "ALIAS": 1, "ASCAN": 4, "ASORT": 4, "AT": 3, "ATC": 3, "BOF": 1,
    "CAPSLOCK": 1, "CDX": 2, "CHRSAW": 1, "CNTBAR": 1, "CNTPAD": 1,
    "CURDIR": 1, "DBF": 1, "DELETED": 1, "DTOC": 2, "EOF": 1, "FCOUNT": 1,
    "FCREATE": 2, "FGETS": 2, "FIELDS": 2, "FILTER": 1, "FLOCK": 1,
    "FOPEN": 2, "FOUND": 1, "FPUTS": 3, "FSEEK": 3, "FULLPATH": 2,
    "FWRITE": 3, "GETBAR": 2, "GETFILE": 3, "GETPAD": 2, "HEADER": 1,
    "INKEY": 2, "INLIST": 25, "INSMODE": 1, "ISMARKED": 1, "KEY": 3,
    "LINENO": 1, "LOCK": 2, "LUPDATE": 1, "MAX": 25, "MCOL": 1, "MDX": 2,
    "MEMORY": 1, "MESSAGES": 1, "MIN": 25, "MRKBAR": 3, "MRKPAD": 3,
    "MROW": 1, "MWINDOW": 1, "NDX": 2, "NUMLOCK": 1, "OBJNUM": 2,
    "ORDER": 2, "PADC": 3, "PADL": 3, "PADR": 3, "PRMBAR": 2, "PRMPAD": 2,
    "PROGRAM": 1, "PUTFILE": 3, "RAND": 1, "RAT": 3, "RDLEVEL": 1,
    "RECCOUNT": 1, "RECNO": 1, "RECSIZE": 1, "RELATION": 2, "RLOCK": 2,
    "SCHEME": 2, "SEEK": 2, "SET": 2, "STR": 3, "STRTRAN": 5, "SUBSTR": 3,
    "SYS": 3, "TAG": 3, "TARGET": 2, "TIME": 1, "USED": 1, "VERSION": 1,
    "WCHILD": 2, "WCOLS": 1, "WLCOL": 1, "WLROW": 1, "WONTOP": 1,
    "WOUTPUT": 1, "WPARENT": 1, "WROWS": 1, "WVISIBLE": 1,
}

# Further texts of the group, after the names.
EXTRA = ["<??>", "%ld", "99%c99%c99", "9999%c99%c99", "99%c99%c9999",
         "%04d%02d%02d", "%02d %s %02d", "%s %02d, %02d", "{", "}",
         "IN", "LIKE", "ALL", "NOT", "ANY", "SOME"]

GROUP_SIZE = group_size(7)

def main(root):
    os.chdir(root)
    funcs = []
    for item in FUNCTIONS.replace("\n", " ").split(","):
        name, code, count = item.split()
        exact = not count.endswith("+")
        lo = int(count.rstrip("+"))
        hi = lo if exact else MAXIMA[name]
        funcs.append((name, int(code), lo, hi, exact))
    texts = [t for t, _ in OPERATORS]
    first_name = len(texts)
    texts += [f[0] for f in funcs]
    texts += EXTRA
    assert len(texts) == GROUP_SIZE, len(texts)
    assert texts[12:19] == [".AND.", ".F.", ".N.", ".NOT.", ".OR.", ".T.", ".Y."]
    os.makedirs("resources/messages", exist_ok=True)
    os.makedirs("src/expr", exist_ok=True)
    with open("resources/messages/g07-functions.txt", "w") as f:
        f.write("# Group 7: operator spellings and built-in function names,\n"
                "# then the texts that listings and date conversions use.\n"
                "# Generated by tools/functions/functions.py.\n")
        for i, t in enumerate(texts):
            f.write('%d "%s"\n' % (i, t))
    extra_index = {t: GROUP_SIZE - len(EXTRA) + i for i, t in enumerate(EXTRA)}
    with open("src/expr/function_data.cpp", "w") as f:
        f.write("// The static entries of the function table. Generated by\n"
                "// tools/functions/functions.py; edit that script, not this file.\n"
                '#include "expr/function_data.h"\n\n'
                "namespace tarnic::expr {\n\n"
                "const FunctionSource kFunctionSource[] = {\n")
        # FSIZE is present twice, the second entry taking an optional work
        # area; placed first, it ends up where the search meets the exact
        # entry first (see the table tests).
        fsize = first_name + [fn[0] for fn in funcs].index("FSIZE")
        f.write('    {%d, 200, 1, 2, kFnFunction},  // FSIZE, second entry\n' % fsize)
        for i, (t, code) in enumerate(OPERATORS):
            f.write('    {%d, %d, 0, 0, kFnOperator},  // %s\n' % (i, code, t))
        for i, (name, code, lo, hi, exact) in enumerate(funcs):
            flags = "kFnFunction | kFnExact" if exact else "kFnFunction"
            f.write('    {%d, %d, %d, %d, %s},  // %s\n'
                    % (first_name + i, code, lo, hi, flags, name))
        f.write("};\n\n"
                "const unsigned kFunctionSourceCount = sizeof kFunctionSource / sizeof kFunctionSource[0];\n\n")
        f.write("}  // namespace tarnic::expr\n")
    with open("src/expr/function_texts.h", "w") as f:
        f.write("// Indices of texts in message group 7 besides the table's names.\n"
                "// Generated by tools/functions/functions.py.\n"
                "#pragma once\n\nnamespace tarnic::expr {\n\n"
                "constexpr unsigned kFunctionGroup = 7;\n"
                "constexpr unsigned kFunctionGroupSize = %d;\n" % GROUP_SIZE)
        names = ["kTextUnknown", "kTextIntegerFormat", "kTextDateTemplate",
                 "kTextDateTemplateYearFirst", "kTextDateTemplateCentury",
                 "kTextDtosFormat", "kTextDmyFormat", "kTextMdyFormat",
                 "kTextOpenBrace", "kTextCloseBrace", "kTextSqlIn", "kTextSqlLike",
                 "kTextSqlAll", "kTextSqlNot", "kTextSqlAny", "kTextSqlSome"]
        for n, t in zip(names, EXTRA):
            f.write("constexpr unsigned %s = %d;  // %s\n" % (n, extra_index[t], t))
        f.write("\n}  // namespace tarnic::expr\n")
    with open("src/expr/function_codes.h", "w") as f:
        f.write("// The codes of the built-in functions: what expression code calls them\n"
                "// by (a file format). Generated by tools/functions/functions.py from the\n"
                "// function table that also gives their names in group 7.\n"
                "#pragma once\n#include <cstdint>\n\nnamespace tarnic::fn {\n\n")
        # EOF is a macro of the C library.
        for name, code, lo, hi, exact in sorted(funcs, key=lambda fn: (fn[1], fn[0])):
            f.write("constexpr uint16_t %s = %d;\n" % ("EOF_" if name == "EOF" else name, code))
        f.write("\n}  // namespace tarnic::fn\n")


main(sys.argv[1] if len(sys.argv) > 1 else
     os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
