; The Windows installer of Halvorn TAVRO: a 64-bit NSIS installer that puts the VST3 bundle into
; the folder every Windows host scans, the standalone application under Program Files with a
; Start menu shortcut, and registers its uninstaller in Programs and Features.
;
; scripts/windows-package.sh builds it:
;   makensis -DVERSION=<version> -DSTAGE=<folder with the bundle, the .exe and LICENSE.txt>
;            -DICON=<halvorn-tavro.ico> -DOUTFILE=<setup.exe> packaging/windows/tavro-setup.nsi
; Silent mode: setup.exe /S (and /D=<folder> for another program folder); the uninstaller
; takes /S too.

Unicode true
; 64-bit stubs: a 32-bit installer cannot write the 64-bit views on its own, and it does not run
; at all on a Wine without 32-bit support.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Halvorn TAVRO"
!define PUBLISHER "Halvorn"
!define BUNDLE "Halvorn TAVRO.vst3"
!define PROGRAM "Halvorn TAVRO.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvorn TAVRO"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Halvorn\TAVRO"
BrandingText "${PRODUCT} ${VERSION}"

; The version resource: the fields and numbers of the plug-in's and the application's own
; (Resources/windows/TavroVersion.rc), which have no LegalCopyright.
!pragma warning disable 9100 ; version information without LegalCopyright
VIProductVersion 0.0.0.0
VIFileVersion 0.1.0.0
VIAddVersionKey /LANG=1033 "CompanyName" "Halvorn"
VIAddVersionKey /LANG=1033 "FileDescription" "Halvorn TAVRO"
VIAddVersionKey /LANG=1033 "FileVersion" "0.1.0"
VIAddVersionKey /LANG=1033 "ProductName" "Halvorn TAVRO"
VIAddVersionKey /LANG=1033 "ProductVersion" "0.1.0"

!define MUI_ABORTWARNING
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP|MB_OK "Installing ${PRODUCT} needs administrator rights." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} needs a 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  !insertmacro RequireAdministrator
  SetRegView 64
  SetShellVarContext all
  ; An upgrade goes where the installed version is, unless /D= says otherwise.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\Halvorn\TAVRO"
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

Section "Install"
  ; The bundle is replaced as a whole, so no file of an earlier version stays in it.
  RMDir /r "$COMMONFILES64\VST3\${BUNDLE}"
  SetOutPath "$COMMONFILES64\VST3\${BUNDLE}"
  File /r "${STAGE}/${BUNDLE}/*"

  SetOutPath "$INSTDIR"
  File "${STAGE}/${PROGRAM}"
  File "${STAGE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}"

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ${GetSize} "$COMMONFILES64\VST3\${BUNDLE}" "/S=0K" $1 $2 $3
  IntOp $0 $0 + $1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  !insertmacro RequireAdministrator
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; Removes what the installer put there and nothing else: the user's own presets and settings
; (in %APPDATA%) stay.
Section "Uninstall"
  RMDir /r "$COMMONFILES64\VST3\${BUNDLE}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
