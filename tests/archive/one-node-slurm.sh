# A one-node Slurm cluster of the test's own, sourced by a test: munged,
# slurmctld and slurmd on free loopback ports, everything in one temporary
# folder, ended by their process ids when the test exits. No system file or
# daemon is touched, so two runs at once, or leftovers of a killed one, do
# not meet.
#   slurm_start FOLDER CPUS   starts the cluster; SLURM_CONF is set for the client commands
#   slurm_stop                ends it; the caller's EXIT trap calls it

slurm_pids=()

slurm_fail() {
  echo "one-node-slurm: $*" >&2
  local log
  for log in "$slurm_dir"/*.log; do
    [ -f "$log" ] || continue
    echo "--- $log" >&2
    tail -n 20 "$log" >&2
  done
  exit 1
}

# A port nothing listens on now.
slurm_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits up to 30 s for `$@` to succeed.
slurm_wait_for() {
  local what=$1
  shift
  local deadline=$((SECONDS + 30))
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then slurm_fail "$what did not come up within 30 s"; fi
    sleep 0.2
  done
}

slurm_start() {
  slurm_dir=$1
  local cpus=$2
  local user
  user=$(id -un)
  mkdir -p "$slurm_dir/state" "$slurm_dir/spool"
  chmod 700 "$slurm_dir"

  dd if=/dev/urandom of="$slurm_dir/munge.key" bs=1024 count=1 status=none
  chmod 400 "$slurm_dir/munge.key"
  munged --foreground --force --socket="$slurm_dir/munge.socket" --key-file="$slurm_dir/munge.key" \
    --pid-file="$slurm_dir/munged.pid" --seed-file="$slurm_dir/munged.seed" \
    --log-file="$slurm_dir/munged.log" >>"$slurm_dir/munged.log" 2>&1 &
  slurm_pids+=($!)
  slurm_wait_for munged munge --socket="$slurm_dir/munge.socket" --no-input

  local host ctld_port slurmd_port
  host=$(hostname -s)
  ctld_port=$(slurm_free_port)
  slurmd_port=$(slurm_free_port)
  while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(slurm_free_port); done
  cat >"$slurm_dir/slurm.conf" <<CONF
ClusterName=tonvert-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$slurm_dir/munge.socket
CredType=cred/munge
StateSaveLocation=$slurm_dir/state
SlurmdSpoolDir=$slurm_dir/spool/%n
SlurmctldPidFile=$slurm_dir/slurmctld.pid
SlurmdPidFile=$slurm_dir/slurmd.pid
SlurmctldLogFile=$slurm_dir/slurmctld.log
SlurmdLogFile=$slurm_dir/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
ReturnToService=2
SlurmdTimeout=30
MaxArraySize=1000
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$slurm_dir/slurm.conf

  slurmctld -D -i -f "$SLURM_CONF" >>"$slurm_dir/slurmctld.log" 2>&1 &
  slurm_pids+=($!)
  slurm_wait_for slurmctld scontrol ping
  slurmd -D -f "$SLURM_CONF" -N "$host" >>"$slurm_dir/slurmd.log" 2>&1 &
  slurm_pids+=($!)
  slurm_wait_for slurmd slurm_node_idle
}

slurm_node_idle() {
  local state
  state=$(sinfo -h -N -o %t)
  case "$state" in idle*|mix*|alloc*) return 0 ;; esac
  return 1
}

slurm_stop() {
  local pid i
  for ((i = ${#slurm_pids[@]} - 1; i >= 0; --i)); do
    pid=${slurm_pids[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${slurm_pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_pids=()
}
