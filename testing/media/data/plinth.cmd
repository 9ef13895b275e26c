// Command file: command sections, copy lists and shortcut sections.

[CMD_END_INSTALL]
CT_DELETE_FILE = DELETE_LEFTOVERS
CT_EXE_FILE_NOWAIT = "$DEST_DIR$\Toolbox\toolbox.exe", /first-run

// The end of a run whose start section names no end command, by Setup_Type.
[INST_END_CMD]
CT_DELETE_FILE = DELETE_LEFTOVERS
CT_END_PREVENT_PNP

[REINST_END_CMD]
CT_END_PREVENT_PNP

[UNINST_END_CMD]
CT_DELETE_FILE = DELETE_LEFTOVERS

[INST_INSTALLING_CMD]
CT_START_PREVENT_PNP

[REINST_INSTALLING_CMD]
CT_START_PREVENT_PNP

// What an installation leaves in the temporary folder.
[DELETE_LEFTOVERS]
FILE = $WIN_DIR$\Temp\RtReg.reg
DIRECTORY = $WIN_DIR$\Temp\ZX-410

// Copied by the copy step before the items install, removed with the product.
[COPY_FILE_INFO]
COPY_MANUAL

[COPY_MANUAL]
DESCRIPTION = @SHORTCUT_MANUAL@
SOURCE      = $SRC_DIR$\Manual\$LANG_DIR$
DESTINATION = $DEST_DIR$\Manual
COPY_SUBDIR = 0
DELETE      = 1

// The system's entry of the installed product; deleted again (with its key) on removal.
[ADD_REG.UNINSTKEY]
ROOTKEY    = HKLM
KEYNAME    = Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora ZX-410
VALUE      = REG_SZ, DisplayName, Velmora ZX-410
VALUE      = REG_SZ, DisplayVersion, $VERSION$
VALUE      = REG_SZ, Publisher, Velmora
VALUE      = REG_SZ, InstallLocation, $DEST_DIR$
VALUE      = REG_SZ, UninstallString, "$SRC_DIR$\setup.exe" /U
VALUE      = REG_DWORD, NoModify, 1
DELETE_KEY = 1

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
