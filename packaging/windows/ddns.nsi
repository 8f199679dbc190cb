; The Windows installer: the programs and the read-me per machine under Program Files,
; a Start-menu entry, an entry in the installed programs, and the service as an option.
; makensis -DVERSION=... -DSTAGE=<folder with the files> -DOUTFILE=... [-DWITH_WINDOW_PROGRAM]
;          -DESTIMATED_KB=...
; A 64-bit installer for 64-bit programs: it sees the 64-bit Program Files and registry.
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ddns"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!ifdef WITH_WINDOW_PROGRAM
  !define SHORTCUT_TARGET "ddns.exe"
!else
  !define SHORTCUT_TARGET "README.txt"
!endif

Name "动态域名"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\ddns"
RequestExecutionLevel admin
; A file that cannot be replaced fails the installation, in silent mode too.
AllowSkipFiles off
SetCompressor /SOLID lzma
BrandingText "动态域名 ${VERSION}"

!define MUI_ICON "${STAGE}\ddns.ico"
!define MUI_UNICON "${STAGE}\ddns.ico"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; The service's process may end a moment after it reported the stop, holding ddnsd.exe
; until then: wait (at most 10 s) until the file can be written.
Function WaitForServiceExit
  StrCpy $R7 0
  loop:
    ClearErrors
    FileOpen $R6 "$INSTDIR\ddnsd.exe" a
    IfErrors 0 writable
    IntOp $R7 $R7 + 1
    IntCmp $R7 50 done
    Sleep 200
    Goto loop
  writable:
    FileClose $R6
  done:
FunctionEnd

Section "动态域名" SecProgram
  SectionIn RO
  ; An upgrade replaces ddnsd.exe, which a running service holds open: the service is
  ; stopped for the copy and started again after it. net.exe waits for the stop.
  nsExec::Exec '"$SYSDIR\net.exe" stop ddnsd'
  Pop $R9
  StrCmp $R9 "0" 0 +2
    Call WaitForServiceExit
  SetOutPath "$INSTDIR"
  File "${STAGE}\ddnsd.exe"
!ifdef WITH_WINDOW_PROGRAM
  File "${STAGE}\ddns.exe"
!endif
  File "${STAGE}\README.txt"
  File "${STAGE}\ddns.ico"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\动态域名.lnk" "$INSTDIR\${SHORTCUT_TARGET}" "" "$INSTDIR\ddns.ico"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "动态域名"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "ddns"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ddns.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${ESTIMATED_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Labels rather than relative jumps: a plugin call is several instructions.
  StrCmp $R9 "0" 0 service_left_stopped
    nsExec::Exec '"$SYSDIR\net.exe" start ddnsd'
    Pop $R8
  service_left_stopped:
SectionEnd

; Off unless chosen: the service needs its settings file completed first.
Section /o "开机自动运行的服务 ddnsd" SecService
  ExecWait '"$INSTDIR\ddnsd.exe" --install-service' $0
  IntCmp $0 0 service_installed
    DetailPrint "安装服务失败，退出码 $0"
    ; A silent installation must not end as a success without the service it was asked for.
    SetErrorLevel 2
  service_installed:
SectionEnd

; /SERVICE on the command line chooses the service too (setup.exe /S /SERVICE).
Function .onInit
  SetRegView 64
  SetShellVarContext all
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SERVICE" $R1
  ; A label, not a relative jump: the macro is several instructions.
  IfErrors no_service
    !insertmacro SelectSection ${SecService}
  no_service:
FunctionEnd

LangString DESC_PROGRAM ${LANG_SIMPCHINESE} "程序文件、说明和开始菜单项。"
LangString DESC_SERVICE ${LANG_SIMPCHINESE} "把 ddnsd 装为系统服务（本地服务账户，开机延迟启动）。设置文件在 %ProgramData%\ddns\ddns_config.ini。"
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_PROGRAM)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecService} $(DESC_SERVICE)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; The user's settings (%APPDATA%\ddns, %ProgramData%\ddns) stay.
Section "Uninstall"
  ExecWait '"$INSTDIR\ddnsd.exe" --uninstall-service'
  Delete "$INSTDIR\ddnsd.exe"
  Delete "$INSTDIR\ddns.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\ddns.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\动态域名.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; Start at login, when it starts this copy: the entry of the user who uninstalls.
  ReadRegStr $0 HKCU "${RUN_KEY}" "ddns"
  StrLen $1 '"$INSTDIR\ddns.exe"'
  StrCpy $2 $0 $1
  StrCmp $2 '"$INSTDIR\ddns.exe"' 0 +2
    DeleteRegValue HKCU "${RUN_KEY}" "ddns"
SectionEnd
