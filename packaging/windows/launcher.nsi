; The Start menu's "Tamsel": starts the announcer in the user's
; Documents\Tamsel, where it reads tamselSettings.json and writes its logs and
; cache files. On a first start the sample settings and test files are copied
; there; a file that is already there is never replaced. It shows nothing of
; its own.
;   makensis -DOUTFILE=Tamsel.exe -DICON=tamsel.ico -DVERSION=1.0.0 launcher.nsi
; A 64-bit program, like the announcer it installs or starts.
Target amd64-unicode
SilentInstall silent
RequestExecutionLevel user
Name "Tamsel"
Caption "Tamsel"
OutFile "${OUTFILE}"
Icon "${ICON}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Tamsel"
VIAddVersionKey "FileDescription" "Starts the Tamsel announcer in Documents\Tamsel"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Tamsel"
VIAddVersionKey "LegalCopyright" "Tamsel developers"

!macro CopySample NAME
  IfFileExists "$0\${NAME}" +2
    CopyFiles /SILENT "$EXEDIR\samples\${NAME}" "$0\${NAME}"
!macroend

Section
  SetShellVarContext current
  StrCpy $0 "$DOCUMENTS\Tamsel"
  CreateDirectory "$0"
  !insertmacro CopySample "tamselSettings.json"
  !insertmacro CopySample "scoring_simulation_data_wsl.txt"
  !insertmacro CopySample "start_list_test_messages.txt"
  ; The announcer's working folder is the one set here.
  SetOutPath "$0"
  Exec '"$EXEDIR\tamsel_gui.exe"'
SectionEnd
