# Shared by the benchmark scripts that time the program from its own log (sourced, not run).

# step_profile_property FILE: the program's log set-up, with the step profile of the main loop switched on.
step_profile_property() {
  cat >"$1" <<'PROPERTIES'
log4cpp.rootCategory=INFO, file
log4cpp.category.step_profile=DEBUG
log4cpp.appender.file=RollingFileAppender
log4cpp.appender.file.fileName=log/velmora_progress.log
log4cpp.appender.file.maxFileSize=10485760
log4cpp.appender.file.maxBackupIndex=10
log4cpp.appender.file.layout=PatternLayout
log4cpp.appender.file.layout.ConversionPattern=%d{ISO8601} [%6p] %m%n
PROPERTIES
}

# Milliseconds since midnight of a log line's time stamp ("YYYY-MM-DD HH:MM:SS,mmm").
stamp_ms() { awk -v FS='[ :,]' '{ print (($2 * 60 + $3) * 60 + $4) * 1000 + $5 }' <<<"$1"; }
# line_ms LOG TEXT: the time stamp of the first log line holding the text (0 when none does).
line_ms() { local line; line=$(grep -m1 -F "$2" "$1" || true); [ -n "$line" ] && stamp_ms "$line" || echo 0; }
