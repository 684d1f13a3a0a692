#!/usr/bin/env python3
"""The errors of the system, in one table: the source of the error texts
(message groups 10 to 14, resources/messages/g10-... to g14-...), of the
error table (src/language/error_data.cpp) and of the names of the error
numbers (src/language/error_numbers.h).

Run: python3 tools/errors/errors.py [root]   (root: the repository, or the
folder the generated files go to; by default the repository)
"""
import os, re, sys
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from message_groups import group_size

# The errors in the order of their texts in the resource container. A
# "group" line starts a message group; a "retired" line keeps an empty
# slot where a retired number had its text. Each error line gives the
# number, its name, the number that ERROR() returns ("-": the number plus
# 1000), its flags ("fatal", "flag202" or "-") and the text.
ERRORS = """
group 10
0    INTERNAL_CONSISTENCY           -     fatal   "Internal consistency error."
1    FEATURE_NOT_AVAILABLE          -     -       "Feature not available."
2    IO_FAILURE                     -     -       "I/O operation failure"
3    FREE_HANDLE_NOT_FOUND          -     fatal   "Free handle not found."
4    USE_INVALID_HANDLE             -     fatal   "Use of invalid handle."
5    USE_UNALLOCATED_HANDLE         -     fatal   "Use of unallocated handle."
6    USE_TRANSGRESSED_HANDLE        -     fatal   "Use of transgressed handle."
7    TRANSGRESSED_NODE              -     fatal   "Transgressed node found during compaction."
8    FOREIGN_NODE                   -     fatal   "Foreign node found during compaction."
9    INCORRECT_HANDLE               -     fatal   "Incorrect handle found during compaction."
10   AREA_SIZE_EXCEEDED             -     fatal   "Area size exceeded during compaction."
11   AREA_CANNOT_CONTAIN_HANDLE     -     fatal   "Area cannot contain handle."
12   OS_MEMORY_ERROR                -     fatal   "OS memory error."
100  TOO_MANY_FILES                 6     -       "Too many files open."
101  CANNOT_OPEN_FILE               -     -       "Cannot open file."
102  CANNOT_CREATE_FILE             -     -       "Cannot create file."
103  ILLEGAL_SEEK_OFFSET            -     -       "Illegal seek offset."
104  FILE_READ_ERROR                -     -       "File read error."
105  FILE_WRITE_ERROR               -     -       "File write error."
retired 106
107  INVALID_KEY_LENGTH             112   -       "Invalid key length."
108  RELATIONAL_EXPRESSION_TOO_LONG -     -       "Relational expression is too long."
109  RECORD_OUT_OF_RANGE            5     -       "Record is out of range."
110  RECORD_NOT_IN_INDEX            20    -       "Record is not in index."
111  INVALID_FILE_DESCRIPTOR        -     -       "Invalid file descriptor."
112  FILE_CLOSE_ERROR               -     -       "File close error."
113  FILE_NOT_OPEN                  -     -       "File not open."
114  OUT_OF_DISK                    56    -       "Out of disk.  Data may be lost."
retired 115
116  TOO_MANY_INDICES               28    -       "Too many indices."
117  WRONG_LENGTH_KEY               -     -       "Wrong length key."
118  INDEX_FILE_MISMATCH            19    -       "Index file does not match database."
119  NO_DATABASE_IN_USE             52    -       "No database is in USE."
120  FILE_DOES_NOT_EXIST            1     -       "File does not exist."
121  FILE_ALREADY_EXISTS            7     -       "File already exists."
122  DATABASE_NOT_INDEXED           26    -       "Database is not indexed."
123  NOT_DATABASE_FILE              15    -       "Not a database file."
124  KEY_TOO_BIG                    -     -       "Key too big."
125  INDEX_EXPRESSION_TOO_BIG       23    -       "Index expression is too big."
126  RECORD_TOO_LONG                -     -       "Record too long."
127  FOR_WHILE_NOT_LOGICAL          -     -       "For/while need logical expressions."
128  NOT_NUMERIC_EXPRESSION         27    -       "Not a numeric expression."
129  VARIABLE_NOT_FOUND             12    -       "Variable not found."
group 11
130  FIELD_PHRASE_NOT_FOUND         -     -       "'field' phrase not found."
131  FROM_FILE_EMPTY                -     -       "From file is empty."
132  FILE_IN_USE                    3     -       "File is in use."
133  INDEX_MISMATCH_RECREATE        114   -       "Index does not match database file. Recreate index."
134  VARIABLE_NOT_IN_DATABASE       -     -       "Variable must be in selected database."
135  END_OF_FILE                    4     -       "End of file encountered."
136  BEGINNING_OF_FILE              38    -       "Beginning of file encountered."
137  ALIAS_NOT_FOUND                13    -       "ALIAS not found."
138  BUFFER_DEADLOCK                -     -       "Buffer deadlock."
139  FILTER_NOT_LOGICAL             37    -       "FILTER requires a logical expression."
140  FILTER_EXPRESSION_TOO_LONG     -     -       "FILTER expression too long."
141  INVALID_INDEX_NUMBER           -     -       "Invalid index number."
142  CYCLIC_RELATION                44    -       "Cyclic relation."
143  NO_FIELDS_TO_COPY              138   -       "No fields were found to copy."
144  CONTINUE_WITHOUT_LOCATE        42    -       "CONTINUE without LOCATE."
145  KEY_FIELD_TYPE                 -     -       "Must be a character or numeric key field."
146  READ_ONLY_FILE                 111   -       "Cannot write to a read-only file."
147  TARGET_IN_RELATION             -     -       "Target is already engaged in relation."
148  TOO_MANY_RELATIONSHIPS         -     -       "Too many relationships."
149  NO_MEMORY_FOR_BUFFER           -     -       "No memory for buffer."
150  NO_MEMORY_FOR_FILE_MAP         -     -       "No memory for file map."
151  NO_MEMORY_FOR_FILENAME         -     -       "No memory for filename."
152  CANNOT_ACCESS_SELECTED_DATABASE -     -       "Cannot access selected database."
153  MOVE_TO_OTHER_DEVICE           -     -       "Attempt to move file to different device."
154  INVALID_BUFFPOINT_CALL         -     fatal   "Invalid buffpoint call."
155  INVALID_BUFFDIRTY_CALL         -     fatal   "Invalid buffdirty call."
156  DUPLICATE_FIELD_NAMES          -     -       "Duplicate field names."
157  CANNOT_UPDATE_FILE             -     -       "Cannot update file."
158  NO_FIELDS_TO_PROCESS           47    -       "No fields to process."
159  NUMERIC_OVERFLOW               39    -       "Numeric overflow (data was lost)."
160  OUT_OF_DISK_FATAL              -     fatal   "Out of disk.  Data may be lost."
retired 161
162  PROCEDURE_NOT_FOUND            -     -       "Procedure not found."
180  FILE_NOT_LOADED                91    -       "File was not LOADed."
182  INSUFFICIENT_MEMORY            43    -       "Insufficient memory."
200  SYNTAX_ERROR                   10    -       "Syntax error."
201  TOO_MANY_NAMES_USED            -     -       "Too many names used."
202  PROGRAM_TOO_LARGE              -     flag202 "Program too large."
203  TOO_MANY_MEMORY_VARIABLES      22    -       "Too many memory variables."
204  STRING_AREA_OVERFLOW           21    -       "String memory variable area overflow."
205  NESTING_ERROR                  96    -       "Nesting error."
206  RECURSIVE_MACRO_DEFINITION     -     -       "Recursive macro definition."
800  SQL_INTERNAL_ERROR             -     -       "SQL internal error"
801  SQL_INVALID_JOIN_CONDITION     -     -       "SQL Invalid join condition"
802  SQL_CANNOT_LOCATE_DATABASE     -     -       "SQL Could not locate database"
803  SQL_NO_NUMERIC_FIELD           -     -       "SQL No numeric field"
804  SQL_INVALID_SELECT_STATEMENT   -     -       "SQL Invalid SELECT statement"
805  SQL_INVALID_HAVING_STATEMENT   -     -       "SQL Invalid HAVING statement"
806  SQL_INVALID_COLUMN_REFERENCE   -     -       "SQL Invalid column reference"
807  SQL_INVALID_GROUP_BY           -     -       "SQL Invalid GROUP BY"
808  SQL_INVALID_ORDER_BY           -     -       "SQL Invalid ORDER BY"
809  SQL_OUT_OF_MEMORY              -     -       "SQL Out of memory"
810  SQL_OUT_OF_MEMORY_2            -     -       "SQL Out of memory (2)"
811  SQL_AGGREGATE_NOT_NUMERIC      -     -       "SQL Aggregate on non-numeric field"
812  SQL_STATEMENT_TOO_LONG         -     -       "SQL Statement too long "
813  SQL_UNSUPPORTED_FEATURE        -     -       "SQL Unsupported Feature"
814  SQL_UNIMPLEMENTED_FEATURE      -     -       "SQL Unimplemented Feature"
815  SQL_INTERNAL_RECOMPILE_ERR     -     -       "SQL Internal recompile Err"
816  SQL_INTERNAL_ERROR_816         -     -       "SQL Internal error"
817  SQL_OUT_OF_MEMORY_3            -     -       "SQL Out of memory (3)"
818  SQL_NO_FROM_CLAUSE             -     -       "SQL No FROM clause"
819  SQL_INVALID_DISTINCT           -     -       "SQL Invalid Distinct"
820  SQL_INVALID_STAR               -     -       "SQL Invalid * in SELECT"
821  SQL_INVALID_TEMPORARY_FILE     -     -       "SQL Invalid Temporary File"
822  SQL_INVALID_AGGREGATE_FIELD    -     -       "SQL Invalid aggregate field"
823  SQL_OPEN_FILE_FAILED           -     -       "SQL Open File Failed"
824  SQL_NO_KEY_BUFFER              -     -       "SQL No key buffer"
825  SQL_INVALID_SUBQUERY           -     -       "SQL Invalid Subquery"
826  SQL_INVALID_SELECT_826         -     -       "SQL Invalid Select"
827  SQL_INVALID_JOIN_LINK          -     -       "SQL Invalid link for join fields"
828  SQL_ILLEGAL_GROUP_BY           -     -       "SQL Illegal Group by in subquery"
829  SQL_ERROR_JOINING_SUBQUERY     -     -       "SQL Error joining subquery"
830  SQL_INDEX_NOT_FOUND            -     -       "SQL Index not found"
831  SQL_TEMPORARY_INDEX            -     -       "SQL Err building temporary index"
832  SQL_INVALID_VARIABLE           -     -       "SQL Invalid Variable"
833  SQL_INVALID_WHERE_CLAUSE       -     -       "SQL Invalid WHERE clause"
834  SQL_STATEMENT_TOO_LONG_834     -     -       "SQL Statement too long"
835  SQL_INVALID_JOIN               -     -       "SQL Invalid Join"
836  SQL_INVALID_PREDICATE          -     -       "SQL Invalid predicate "
837  SQL_RECOMPILING_SELECT         -     -       "SQL Err recompiling SELECT"
838  SQL_NO_RESULT                  -     -       "SQL No result"
839  SQL_CANCELLED_OPERATION        -     -       "SQL cancelled operation"
840  SQL_INTERNAL_ERR_840           -     -       "SQL Internal Err 840"
841  SQL_TOO_MANY_COLUMNS           -     -       "SQL Too many columns referenced"
842  SQL_INTERNAL_ERR_842           -     -       "SQL Internal Err 842"
843  SQL_INTERNAL_ERR_843           -     -       "SQL Internal Err 843"
844  SQL_INTERNAL_ERR_844           -     -       "SQL Internal Err 844"
845  SQL_INTERNAL_ERR_845           -     -       "SQL Internal Err 845"
846  SQL_INTERNAL_ERR_846           -     -       "SQL Internal Err 846"
847  SQL_INTERNAL_ERR_847           -     -       "SQL Internal Err 847"
848  SQL_INTERNAL_ERR_848           -     -       "SQL Internal Err 848"
849  SQL_INTERNAL_ERR_849           -     -       "SQL Internal Err 849"
850  SQL_NO_RESULT_850              -     -       "SQL No result"
group 12
208  ILLEGAL_MACRO_SUBSTITUTION     -     -       "Illegal macro substitution."
209  LINE_TOO_LONG                  18    -       "Line too long."
210  DO_NESTING_TOO_DEEP            103   -       "Do nesting too deep."
211  IF_ELSE_ENDIF_MISMATCH         -     -       "If/else/endif mismatch."
212  STRUCTURE_NESTING_TOO_DEEP     -     -       "Structure nesting too deep."
213  MISMATCHED_CASE_STRUCTURE      -     -       "Mismatched case structure."
214  ENDTEXT_WITHOUT_TEXT           -     -       "Endtext without text."
215  LABEL_FILE_INVALID             54    -       "Label file invalid."
216  REPORT_FILE_INVALID            50    -       "Report file invalid."
217  PICTURE_ERROR_IN_GET           -     -       "Picture error in GET statement."
218  TOO_MANY_FIELDS_FOR_READ       -     -       "Too many fields for read."
219  UNRECOGNIZED_PHRASE            36    -       "Unrecognized phrase/keyword in command."
220  INVALID_CHARACTER              -     -       "Invalid character in command."
221  REQUIRED_CLAUSE_MISSING        -     -       "Required clause not present in command."
222  UNRECOGNIZED_VERB              16    -       "Unrecognized command verb."
223  INVALID_VARIABLE_REFERENCE     -     -       "Invalid variable reference."
224  INVALID_SUBSCRIPT_REFERENCE    31    -       "Invalid subscript reference."
225  NOT_MEMORY_VARIABLE            -     -       "Must be a memory variable."
226  NOT_FILE_VARIABLE              -     -       "Must be a file variable."
227  MISSING_EXPRESSION             152   -       "Missing expression."
228  INVALID_DATABASE_NUMBER        17    -       "Invalid database number."
229  TOO_FEW_ARGUMENTS              -     -       "Too few arguments."
230  TOO_MANY_ARGUMENTS             -     -       "Too many arguments."
231  MISSING_OPERAND                -     -       "Missing operand."
232  NOT_ARRAY                      -     -       "Must be an array definition."
233  NOT_INTERACTIVE                95    -       "Statement not allowed in interactive mode."
234  SUBSCRIPT_OUT_OF_BOUNDS        -     -       "Subscript out of bounds."
235  STRUCTURE_INVALID              -     -       "Structure invalid."
236  NOT_SUSPENDED                  101   -       "Not suspended."
237  MEMORY_FILE_INVALID            55    -       "Memory Variable file is invalid."
238  NO_PARAMETER_STATEMENT         -     -       "No PARAMETER statement found."
239  WRONG_PARAMETER_COUNT          94    -       "Wrong number of parameters."
240  NOT_CHARACTER_EXPRESSION       45    -       "Not a Character expression."
241  IMPROPER_GROUP_TYPE            -     -       "Improper data type in group expression."
242  SYNTAX_ERROR_FIELD_EXPRESSION  -     -       "Syntax error in field expression."
243  TOO_MANY_REPORT_CHARACTERS     -     -       "Internal error: Too many characters in report."
244  LABEL_FIELD_TYPE               -     -       "Label field type must be character, memo, numeric, or date."
245  LABEL_FIELD_DEFINITION         -     -       "Error in label field definition."
246  LABEL_WIDTH_EXCEEDED           -     -       "Total label width exceeds maximum allowable size."
247  UNKNOWN_FUNCTION_KEY           104   -       "Unknown function key."
group 13
249  TOO_MANY_READS                 -     -       "Too many READs in effect."
250  TOO_MANY_PROCEDURES            -     -       "Too many PROCEDURES."
252  LINE_CODE_TOO_LONG             -     -       "Compiled code for this line too long."
291  ASIN_OUT_OF_RANGE              291   -       "ASIN() : Out of Range."
292  LOG10_ZERO_OR_NEGATIVE         292   -       "LOG10() : Zero or negative."
293  ACOS_OUT_OF_RANGE              293   -       "ACOS() : Out of Range."
294  WENUSER_FILE_INVALID           -     -       "WenUser file is invalid."
295  INVALID_PATH                   202   -       "Invalid path or filename"
300  MISSING_CLOSE_PAREN            -     -       "Missing )"
301  OPERAND_TYPE_MISMATCH          107   -       "Operator/operand type mismatch."
302  DATA_TYPE_MISMATCH             9     -       "Data type mismatch."
303  BEYOND_STRING                  62    -       "Beyond string."
304  MISSING_OPEN_PAREN             -     -       "Missing ("
305  ILLEGAL_VALUE                  46    -       "Illegal value."
306  MISSING_COMMA                  -     -       "Missing ,"
307  DIVISION_BY_ZERO               -     -       "Division by 0."
308  INSUFFICIENT_STACK_SPACE       -     -       "Insufficient stack space."
309  NOT_OBJECT_FILE                -     -       "Not an object file."
310  TOO_MANY_PICTURE_CHARACTERS    -     -       "Too many PICTURE characters specified."
312  OFF_SCREEN                     30    -       "Position is off the screen."
337  PRINTJOB_NESTED                -     -       "Printjobs cannot be nested."
405  RUN_COMMAND_FAILED             -     -       "RUN/! command failed."
406  PRINTER_NOT_READY              125   -       "Printer not ready."
407  INVALID_SET_EXPRESSION         231   -       "Invalid SET expression."
410  TEMPORARY_FILE_FAILED          -     -       "Unable to create temporary work file(s)."
411  RUN_COMMAND_TOO_LONG           -     -       "RUN/! command string too long"
412  COMSPEC_NOT_FOUND              -     -       "Cannot locate COMSPEC environment variable"
501  RECORD_IN_USE                  -     -       "Record is already in use."
502  RECORD_IN_USE_CANNOT_WRITE     -     -       "Record is in use:  Cannot write."
503  FILE_CANNOT_BE_LOCKED          -     -       "File cannot be locked."
504  SEIZE_MORE_THAN_ONE            -     -       "Attempt to seize more than one resource."
506  SEIZE_FILE_INACCESSIBLE        -     -       "Seize file cannot be accessed."
600  NO_MEMORY_TO_USE               -     -       "Not enough memory to USE database."
601  ALIAS_IN_USE                   24    -       "ALIAS name already in use."
602  MEMO_FIELD_OPERATION           34    -       "Illegal operation for MEMO field."
603  MEMO_FILE_MISSING_INVALID      41    -       "MEMO file is missing/invalid."
604  NO_MENU_BAR_DEFINED            -     -       "No menu bar defined."
605  NO_POPUP_DEFINED               -     -       "No pop-up menu defined."
606  VIEW_FILE_INVALID              127   -       "View file invalid."
607  TOO_MANY_MENU_ITEMS            -     -       "Maximum allowable menu items (128) exceeded."
608  TOO_MANY_MENUS                 -     -       "Maximum allowable menus (25) exceeded."
609  MENU_ITEM_TOO_LONG             -     -       "Maximum menu item length (50) exceeded."
611  MENU_ITEM_NOT_CHARACTER        -     -       "Menu items/titles must be type CHARACTER."
612  NO_SUCH_MENU_ITEM              -     -       "No such menu/item is defined."
613  BAR_NOT_POSITIVE               167   -       "BAR position must be a positive number."
614  CANNOT_CLEAR_MENU_IN_USE       176   -       "Cannot clear menu in use."
615  CANNOT_CLEAR_POPUP_IN_USE      177   -       "Cannot clear popup in use."
616  CANNOT_REDEFINE_MENU_IN_USE    174   -       "Cannot redefine menu in use."
617  CANNOT_REDEFINE_POPUP_IN_USE   175   -       "Cannot redefine popup in use."
618  MENU_NOT_DEFINED               168   -       "MENU has not been defined."
619  POPUP_NOT_ACTIVATED            179   -       "POPUP has not been activated."
620  NO_BARS_DEFINED                166   -       "No bars have been defined for this popup."
621  NO_PADS_DEFINED                -     -       "No pads defined for this menu."
622  MENU_ITEM_NOT_RELEASED         170   -       "Menu item can not be released"
623  MENU_ITEM_NOT_DEFINED          169   -       "Menu item can not be defined"
624  PAD_NOT_DEFINED                164   -       "PAD has not been defined."
625  POPUP_NOT_DEFINED              165   -       "POPUP has not been defined."
626  POPUP_TOO_SMALL                287   -       "POPUP is too small."
627  MENU_NOT_ACTIVATED             178   -       "MENU has not been activated."
628  MENU_POPUP_NOT_PUSHED          279   -       "Menu/Popup was not pushed"
629  MENU_IN_USE                    181   -       "MENU is already in use."
630  POPUP_IN_USE                   182   -       "POPUP is already in use."
631  BAD_ARRAY_DIMENSIONS           230   -       "Bad array dimensions."
632  INVALID_WINDOW_FILE            -     -       "Invalid WINDOW file format."
633  DISPLAY_MODE_NOT_AVAILABLE     216   -       "Display mode not available."
634  WINDOW_NOT_ACTIVATED           215   -       "WINDOW has not been activated."
635  WINDOW_COORDINATES_INVALID     332   -       "WINDOW coordinates are invalid."
636  WINDOW_NOT_DEFINED             214   -       "WINDOW has not been defined."
637  MEMO_CONVERT_NEEDS_EXCLUSIVE   -     -       "File must be opened exclusively to convert Memo file."
638  NOT_MEMO_FIELD                 350   -       "Field must be a Memo field."
639  INVALID_MACRO_FILE             356   -       "Invalid keyboard macro file format."
640  NO_KEYBOARD_MACROS             -     -       "No keyboard macros are defined."
641  MACRO_NOT_DEFINED              355   -       "Macro not defined."
642  COLORSET_RESOURCE_NOT_FOUND    -     -       "COLORSET resource not found."
group 14
643  PRINTER_DRIVER_CORRUPTED       -     -       "Printer driver is corrupted."
644  PRINTER_DRIVER_NOT_FOUND       -     -       "Printer driver not found."
645  REPORT_NESTING_ERROR           -     -       "Report nesting error"
646  TOTAL_FIELD_NOT_NUMERIC        -     -       "Total field type must be numeric"
647  IMPROPER_FIELD_TYPE            -     -       "Improper data type in field expression."
648  TAB_STOPS_NOT_ASCENDING        226   -       "Tab stops must be in ascending order."
649  NO_PREVIOUS_PRINTJOB           -     -       "No previous PRINTJOB to match this command."
650  INVALID_BOX_DIMENSIONS         227   -       "Invalid box dimensions."
651  CANCEL_SUSPEND_NOT_ALLOWED     -     -       "CANCEL/SUSPEND is not allowed."
652  FUNCTION_AS_ARRAY              -     -       "Attempt to use Tarnic function as an array."
653  LABEL_NESTING_ERROR            221   -       "Label nesting error"
654  LEFT_MARGIN_TOO_LARGE          222   -       "Left margin plus indent must be less than right margin."
655  LINE_BEYOND_PAGE               223   -       "Line number must be less than page length."
656  COLUMN_OUT_OF_RANGE            223   -       "Column number must be between 0 and 255."
657  COLUMN_BEYOND_MARGIN           -     -       "Column number must be between 0 and right margin."
658  TOO_MANY_POPUP_BARS            -     -       "Maximum number of popup bars is 32760"
659  MEMO_CONVERT_READ_ONLY         -     -       "Cannot convert Memo file for a read-only database file."
660  INVALID_LOTUS_2                297   -       "Invalid Lotus 1-2-3 version 2.0 file format"
661  INVALID_EXCEL_2                -     -       "Invalid Excel version 2.0 file format"
662  INVALID_LOTUS_1                -     -       "Invalid Lotus 1-2-3 version 1.0 file format"
663  INVALID_DIF_FILE_HEADER        115   -       "Invalid DIF file header"
664  INVALID_DIF_TYPE_INDICATOR     117   -       "Invalid DIF type indicator"
665  INVALID_DIF_VECTOR             116   -       "Invalid DIF vector - DBF field mismatch"
666  INVALID_SYLK_FILE_HEADER       119   -       "Invalid SYLK file header"
667  INVALID_SYLK_FILE_FORMAT       121   -       "Invalid SYLK file format"
668  INVALID_SYLK_FILE_DIMENSION    120   -       "Invalid SYLK file dimension bounds"
669  MAXIMUM_RECORD_LENGTH_EXCEEDED 392   -       "Maximum record length exceeded in import file"
670  INVALID_MULTIPLAN_4            -     -       "Invalid Multiplan version 4.0 file format"
671  IMPORT_PASSWORD_PROTECTED      -     -       "Cannot import from password protected file"
672  APPEND_PASSWORD_PROTECTED      -     -       "Cannot append from password protected file"
673  INVALID_SYMPHONY_1             -     -       "Invalid Symphony version 1 file format"
674  INVALID_SYMPHONY_1_1           -     -       "Invalid Symphony version 1.1 file format"
675  NOT_RAPIDFILE                  255   -       "Not a valid RapidFile database"
676  NOT_FRAMEWORK_II               256   -       "Not a valid Framework II database/spreadsheet"
677  UDF_MUST_RETURN_VALUE          -     -       "User-defined functions must return a value"
678  INVALID_LOTUS_3                -     -       "Invalid Lotus 1-2-3 version 3.0 file format"
679  LOTUS_3_WORKSHEET_A_ONLY       -     -       "Import only Worksheet A for Lotus 1-2-3 version 3.0 files"
680  LOTUS_3_WORKSHEET_A_HIDDEN     -     -       "Worksheet A for Lotus 1-2-3 version 3.0 file is hidden"
681  PREVIEW_NOT_ALLOWED            -     -       "PREVIEW clause not allowed with OFF or TO PRINT/FILE."
682  READ_WINDOW_NOT_ACTIVE         -     -       "The READ window is not active."
683  INDEX_TAG_NOT_FOUND            -     -       "Index tag not found"
684  INDEX_TAG_OR_FILENAME_MISSING  -     -       "Index tag or filename must be specified"
685  PROJECT_FILE_INVALID           -     -       "Project file is invalid."
686  SCREEN_FILE_INVALID            -     -       "Screen file invalid."
687  MENU_FILE_INVALID              -     -       "Menu file invalid."
688  INVALID_PARADOX_3_5            -     -       "Invalid Paradox version 3.5 file format"
689  NO_MAIN_PROGRAM                -     -       "Cannot build app/exe without a main program"
700  RECORD_IN_USE_BY_ANOTHER       109   -       "Record is in use by another."
701  EXCLUSIVE_OPEN_REQUIRED        110   -       "Exclusive open of file is required."
702  FILE_IN_USE_BY_ANOTHER         108   -       "File is in use by another."
703  RECORD_NOT_LOCKED              130   -       "Record is not locked."
704  INVALID_PRINTER_REDIRECTION    124   -       "Invalid printer redirection."
705  FILE_ACCESS_DENIED             -     -       "File access denied."
706  DESCENDING_ON_IDX              -     -       "Descending not permitted on IDX files"
707  STRUCTURAL_CDX_NOT_FOUND       -     -       "Structural CDX file not found"
901  INVALID_FUNCTION_ARGUMENT      11    -       "Invalid function argument value, type, or count."
902  EXPRESSION_EVALUATOR_FAULT     67    -       "Expression evaluator fault."
903  STRING_TOO_LONG                -     -       "String too long to fit."
904  POWER_DOMAIN_ERROR             78    -       "** or ^ domain error."
905  LOG_ZERO_OR_NEGATIVE           58    -       "LOG() : Zero or negative."
906  SQRT_DOMAIN_ERROR              61    -       "SQRT domain error."
907  BAD_DRIVE_SPECIFIER            -     -       "Bad drive specifier."
908  BAD_WIDTH_OR_DECIMAL           -     -       "Bad width or decimal place argument."
999  FUNCTION_NOT_IMPLEMENTED       -     -       "Function not implemented."
98   LIBRARY_ROUTINE_ERROR          -     -       "Library routine reported an error."
99   PROCEDURE_CANCELLED            -     -       "Procedure cancelled."
"""

TOPICS = {10: "errors-memory-files", 11: "errors-files-sql", 12: "errors-commands",
          13: "errors-language-menus", 14: "errors-import-functions"}
FLAGS = {"-": "0", "fatal": "kErrorFatal", "flag202": "kErrorFlag202"}
LINE = re.compile(r'(\d+) +([A-Z][A-Z0-9_]*) +(\d+|-) +(\S+) +"(.*)"$')


def parse():
    """Returns the groups, each a list of slots: an error
    (number, name, visible, flags, text), or the number alone for the
    empty slot of a retired number."""
    groups, names, numbers = {}, set(), set()
    current = None
    for line in ERRORS.strip().splitlines():
        if line.startswith("group "):
            current = groups.setdefault(int(line.split()[1]), [])
        elif line.startswith("retired "):
            current.append(int(line.split()[1]))
        else:
            m = LINE.match(line)
            assert m, line
            number, name, visible, flags, text = m.groups()
            number = int(number)
            visible = number + 1000 if visible == "-" else int(visible)
            assert name not in names and number not in numbers, line
            names.add(name)
            numbers.add(number)
            current.append((number, name, visible, FLAGS[flags], text))
    for g, slots in groups.items():
        assert len(slots) <= group_size(g), (g, len(slots))
    return groups


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


def main(root):
    groups = parse()
    entries = []
    for g, slots in sorted(groups.items()):
        topic = TOPICS[g]
        out = ["# Group %d: error messages. Generated by tools/errors/errors.py," % g,
               "# whose table names each error's text by its index here; the",
               "# trailing comment gives the error number.", ""]
        for i, slot in enumerate(slots):
            if isinstance(slot, int):
                out.append("# %d: left empty, the slot of retired error %d" % (i, slot))
                continue
            number, name, visible, flags, text = slot
            quoted = '"%s"' % text
            out.append("%-4d%s%s# error %d" % (i, quoted, " " * max(2, 58 - len(quoted)), number))
            entries.append((number, g, i, visible, flags, name, text))
        write(root, "resources/messages/g%02d-%s.txt" % (g, topic), "\n".join(out) + "\n")
    entries.sort()
    count = len(entries)
    out = ["// The entries of the error table, sorted by number. Generated by",
           "// tools/errors/errors.py together with the texts of groups 10 to 14.",
           '#include "language/error_table.h"', "", "namespace tarnic {", "",
           "// {number, message id, program-visible number, flags}",
           "const ErrorInfo kErrorEntries[kErrorCount] = {"]
    for number, g, i, visible, flags, name, text in entries:
        out.append("    {%d, msg_id(%d, %d), %d, %s},  // %s" % (number, g, i, visible, flags, name))
    out += ["};", "", "}  // namespace tarnic", ""]
    write(root, "src/language/error_data.cpp", "\n".join(out))
    out = ["// The error numbers by name: the number that raise_error() takes and",
           "// the error table is keyed on. Generated by tools/errors/errors.py,",
           "// which also gives each error its text and its program-visible number.",
           "#pragma once", "#include <cstddef>", "", "namespace tarnic {", "",
           "constexpr std::size_t kErrorCount = %d;" % count, "", "namespace err {", ""]
    for number, g, i, visible, flags, name, text in sorted(entries, key=lambda e: e[0]):
        out.append("constexpr int %s = %d;  // %s" % (name, number, text))
    out += ["", "}  // namespace err", "", "}  // namespace tarnic", ""]
    write(root, "src/language/error_numbers.h", "\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
