@echo off
rem One Kestrune run for the Windows Task Scheduler, in the processor's directory.
rem
rem Copy this file next to kestrune.exe and change the three lines below the comments:
rem where kestrune.exe is; the processor's directory, which holds kestrune.cfg and which
rem the file names in it are relative to; and the log file that every run adds its console
rem lines to (its directory must exist).
rem
rem To run it every 15 minutes as the user that owns the processor's files, give from a
rem command prompt (schtasks asks for the user's password):
rem   schtasks /create /tn Kestrune /sc minute /mo 15 /ru USER /tr C:\Kestrune\kestrune-task.cmd
rem Task Scheduler shows the exit status as the task's last run result. Status 4 (0x4)
rem means the processor held its busy flag for six minutes: the next run tries again. Any
rem status other than 0 needs a look (see "Exit status" in guide.md).
set "KESTRUNE=C:\Kestrune\kestrune.exe"
set "PROCESSOR_DIR=C:\Files"
set "LOG=C:\Files\kestrune.log"

cd /d "%PROCESSOR_DIR%"
if errorlevel 1 exit /b 1
"%KESTRUNE%" kestrune.cfg >>"%LOG%" 2>&1
exit /b %ERRORLEVEL%
