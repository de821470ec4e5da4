#!/bin/bash
# One task of a Slurm array converts its part of one file list; every task
# reads the same list, so the parts are disjoint and together hold every file.
#   LIST     a NUL-separated list of sources (find ... -print0 > LIST)
#   DEST     the folder below which the WAV files are written (the listed
#            folders are kept below it)
#   REPORTS  the folder of the tasks' reports, one JSON Lines file a task
# Submit:  LIST=... DEST=... REPORTS=... sbatch --array=1-N convert-array.sbatch
# Rerun the same command after any interruption: what exists is skipped.
#SBATCH --job-name=tonvert
#SBATCH --cpus-per-task=1
#SBATCH --output=tonvert-%A_%a.log
set -eu
exec tonvert-cli batch --quiet --null --files-from "$LIST" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  --skip-existing --jobs "${SLURM_CPUS_PER_TASK:-1}" \
  --dest "$DEST" --report "$REPORTS/task-$SLURM_ARRAY_TASK_ID.jsonl"
