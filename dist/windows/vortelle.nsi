; The Windows installer: the programs, the screensavers where Windows
; lists them, Start menu entries as the desktop entries of the Linux
; package, and an uninstaller that takes all of it away again.
;   makensis -DSTAGE=folder -DOUTFILE=installer.exe -DVERSION=1.0.0 vortelle.nsi
Unicode true
; A 64-bit installer for the 64-bit programs (and for Windows on which no
; 32-bit program runs).
Target amd64-unicode

Name "Vortelle"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vortelle"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vortelle"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Vortelle"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\vort.exe"
  File "${STAGE}\vortmix.exe"
  File "${STAGE}\vortherc.exe"
  File "${STAGE}\vortread.exe"
  File "${STAGE}\default8x16.psf.gz"
  File "${STAGE}\README-Windows.txt"
  SetOutPath "$INSTDIR\package"
  File "${STAGE}\package\*.*"
  ; Windows lists the screensavers of its system folder.
  SetOutPath "$WINDIR\System32"
  File "${STAGE}\Vortelle.scr"
  File "${STAGE}\Vortelle Show.scr"
  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\Vortelle"
  CreateShortcut "$SMPROGRAMS\Vortelle\Vortelle Patterns.lnk" "$INSTDIR\vort.exe" "2A"
  CreateShortcut "$SMPROGRAMS\Vortelle\Vortelle Show.lnk" "$INSTDIR\vortmix.exe" "/A"
  CreateShortcut "$SMPROGRAMS\Vortelle\Vortelle Manual.lnk" "$INSTDIR\vortread.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  SetRegView 64
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vortelle"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Vortelle\Vortelle Patterns.lnk"
  Delete "$SMPROGRAMS\Vortelle\Vortelle Show.lnk"
  Delete "$SMPROGRAMS\Vortelle\Vortelle Manual.lnk"
  RMDir "$SMPROGRAMS\Vortelle"
  Delete "$WINDIR\System32\Vortelle.scr"
  Delete "$WINDIR\System32\Vortelle Show.scr"
  Delete "$INSTDIR\vort.exe"
  Delete "$INSTDIR\vortmix.exe"
  Delete "$INSTDIR\vortherc.exe"
  Delete "$INSTDIR\vortread.exe"
  Delete "$INSTDIR\default8x16.psf.gz"
  Delete "$INSTDIR\README-Windows.txt"
  RMDir /r "$INSTDIR\package"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  SetRegView 64
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The screensavers' settings of the user who uninstalls.
  DeleteRegKey HKCU "Software\Vortelle"
SectionEnd
