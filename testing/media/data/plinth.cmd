// Command file: command sections, copy lists and shortcut sections.

[CMD_END_INSTALL]
CT_WRITE_ITEM_INFO
CT_COPY_FILE = COPY_MANUAL
CT_RUN_PROGRAM = "$DEST_DIR$\Toolbox\toolbox.exe", /first-run

[COPY_MANUAL]
$SRC_DIR$\Manual\$LANG_DIR$\zx410.pdf = $DEST_DIR$\Manual

[SHORTCUT_TOOLBOX]
NAME        = @SHORTCUT_TOOLBOX@
TARGET      = "$DEST_DIR$\Toolbox\toolbox.exe"
ARGUMENT    = /tray
ICON_INDEX  = 2
GROUP       = desktop
DESCRIPTION = @SHORTCUT_TOOLBOX@
FOLDER_NAME = Velmora\ZX-410

[SHORTCUT_MANUAL]
NAME        = @SHORTCUT_MANUAL@
TARGET      = $DEST_DIR$\Manual\zx410.pdf
START_IN    = $DEST_DIR$
FOLDER_NAME = Velmora\ZX-410
DELETE      = 0
