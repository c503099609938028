; The Windows installer: every file of the staged installation into Program
; Files\Tamsel, a Start menu entry for every user, and an uninstaller in the
; system's list of programs. The uninstaller removes exactly the files it
; installed; the operator's Documents\Tamsel (settings, logs, caches) stays.
;   makensis -DOUTFILE=... -DSTAGE=... -DVERSION=... -DICON=...
;            -DUNINSTALL_FILES=... -DUNINSTALL_FOLDERS=... installer.nsi
; A 64-bit program, like the announcer it installs or starts.
Target amd64-unicode
!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tamsel"

Name "Tamsel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tamsel"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Tamsel"
VIAddVersionKey "FileDescription" "Tamsel ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Tamsel"
VIAddVersionKey "LegalCopyright" "Tamsel developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tamsel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Tamsel (it works in Documents\Tamsel)"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Tamsel"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\Tamsel.lnk" "$INSTDIR\Tamsel.exe" "" "$INSTDIR\tamsel_gui.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tamsel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tamsel"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tamsel_gui.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  !include "${UNINSTALL_FILES}"
  !include "${UNINSTALL_FOLDERS}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Tamsel.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
