; The 64-bit installer of Kolt Linewise. makensis -INPUTCHARSET UTF8
;   -DVERSION=... -DSTAGE=<the installed tree> -DOUTFILE=<setup.exe> -DTEXTS=<installer-texts.nsh>
!include "${TEXTS}"
!include "LogicLib.nsh"
Unicode true
Target amd64-unicode  ; Wine and today's Windows are 64-bit: a 32-bit stub would install nothing
SetCompressor /SOLID lzma
RequestExecutionLevel admin

Name "${KOLT_PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${KOLT_PRODUCT}"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${KOLT_PRODUCT}"
VIAddVersionKey /LANG=1049 "CompanyName" "${KOLT_PUBLISHER}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "FileDescription" "${KOLT_PRODUCT}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "${KOLT_PUBLISHER}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KoltLinewise"
!define MENU "$SMPROGRAMS\${KOLT_PRODUCT}"

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "${KOLT_PRODUCT}" SectionProgram
  SectionIn RO
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "${MENU}"
  CreateShortcut "${MENU}\${KOLT_PRODUCT}.lnk" "$INSTDIR\kolt-linewise.exe"
  CreateShortcut "${MENU}\${KOLT_UNINSTALL_LINK}.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${KOLT_PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${KOLT_PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kolt-linewise.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The profiles and caches the 64-bit build kept in the 64-bit view, copied
  ; to where the programs read them, each one not there yet; silently, what
  ; kolt-admin says goes to the details. Before the Users' permission, which
  ; then covers them too.
  nsExec::ExecToLog '"$INSTDIR\kolt-admin.exe" registry adopt-64bit-view'
  Pop $0
SectionEnd

; Checked by default: the profiles are the shift's shared list, which a
; standard user could otherwise read but not change. The uninstaller takes
; the permission back when this gave it.
Section "${KOLT_USERS_SECTION}" SectionUsers
  ; No console window; what kolt-admin says goes to the details.
  nsExec::ExecToLog '"$INSTDIR\kolt-admin.exe" registry permit-users'
  Pop $0
  ${If} $0 == 0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "UsersMayChangeProfiles" 1
  ${Else}
    MessageBox MB_ICONEXCLAMATION|MB_OK "${KOLT_USERS_FAILED}" /SD IDOK
  ${EndIf}
SectionEnd

; The profiles in the registry and the journal are the user's: they stay.
Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "UsersMayChangeProfiles"
  ${If} $0 == 1
    nsExec::ExecToLog '"$INSTDIR\kolt-admin.exe" registry revoke-users'
    Pop $0
  ${EndIf}
  RMDir /r "$INSTDIR"
  RMDir /r "${MENU}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
