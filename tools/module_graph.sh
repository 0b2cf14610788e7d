# The module graph of src/ (ARCHITECTURE.md), sourced by the include and the
# link checks: what each folder may use, the graph's arrows already followed
# through. Each folder may use itself.
# shellcheck disable=SC2034  # read by the scripts that source it
declare -A MAY_USE=(
  [platform]="platform"
  [core]="core platform"
  [output]="output core platform"
  [decoder]="decoder output core platform"
  [present]="present decoder output core platform"
  [download]="download core platform"
  [analysis]="analysis core platform"
  [report]="report analysis decoder output core platform"
  [logbook]="logbook report analysis decoder output core platform"
  [app]="app logbook report analysis present decoder download output core platform"
)
