# The layers of the system, from the bottom up: the one table that both the
# build (CMakeLists.txt) and the include check (tools/check_layers.py) read.
#
# A file of src/ belongs to the layer of its folder, unless FILES names it
# (by its path under src/ without extension, so that a header and its
# source go together, or with the extension for one file alone). A new
# file in a folder therefore needs no entry here. A layer may include and
# call only the layers below it; each layer is one static library that
# links the layer below.
#
# The subsystems sit in one layer between the screen and the start-up
# sequence. Each is a library of its own (one tarnic_subsystem line); it
# sees the layers below and the subsystems it USES, nothing else. A
# subsystem whose folder does not exist yet builds nothing. A subsystem
# whose files share a folder with a layer (the forms, menus and GET of ui/)
# names them: tarnic_subsystem(forms FILES ui/menus ui/get ...).
#
# Only platform/ may include the operating system's headers or call its
# services.

# The error numbers are names of constants that every layer raises by.
tarnic_layer(platform FOLDERS platform FILES language/error_numbers)

tarnic_layer(memory FOLDERS memory)

# What everything uses: settings, messages and their formatting, errors and
# the error table, the output streams, the program workspace.
tarnic_layer(base FILES
  startup/settings startup/resources startup/container_format startup/format
  startup/workspace startup/base_state
  language/errors language/error_table language/error_data
  listings/output)

tarnic_layer(language FOLDERS language expr)

# The window system, the console over it, the listings, and the commands
# that prompt at the screen.
tarnic_layer(screen FOLDERS ui listings FILES
  startup/console startup/line_editor
  language/prompted_input)

tarnic_layer(subsystems)
tarnic_subsystem(tables FOLDERS tables)
tarnic_subsystem(indexes FOLDERS indexes USES tables)
tarnic_subsystem(sql FOLDERS sql USES tables indexes)
tarnic_subsystem(exchange FOLDERS exchange USES tables)
tarnic_subsystem(browse FOLDERS browse USES tables indexes)
tarnic_subsystem(reports FOLDERS reports USES tables indexes)
tarnic_subsystem(resource FOLDERS resource USES tables)
tarnic_subsystem(macros FOLDERS macros)

# The start-up sequence, the main loop, shutdown and the system's module
# list.
tarnic_layer(top FOLDERS startup)
